// A whole board laid out in a temporary directory, for tests that run the
// built program on it: the settings file, the conference list, the status
// file and the transfer log, with the names the rotation gives the log's
// other files; logs written in the form the copy writes; the records of a
// file; and a mailer appending to the log as the board's mailer does.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "program_run.h"
#include "test_support.h"

namespace xfersum::testing {

// The date of every run on a board: with keep_days 7 the kept days begin
// on 06-29-91.
inline constexpr const char* kBoardRunDate = "1991-07-05";

// Arguments of env(1) that leave the rotation to the built-in interpreter.
inline constexpr const char* kBuiltInInterpreter = "-u COMSPEC ";

// Sixteen settings, a conference list of nine header lines and two
// conferences, a status file; every bulletin name begins with NUL, so a run
// writes nothing but the log's files. Names are as the settings hold them;
// Path() gives the host path in the board's directory.
struct Board {
  TempDir dir;
  std::string log_file = "NET\\TRANSFER.LOG";
  std::string old_log_name = "TRANSFER.OLD";
  int keep_days = 7;
  std::vector<std::string> conferences = {"001 MAILNEWS Mail news", "002 SYSOPSNT Sysops"};
  std::vector<std::string> status = {"1:234/5",
                                     "Last session was at ... 07-05-91 10:15 with 1:234/5"};

  std::string Path(const std::string& name) const {
    std::string host = name;
    for (char& c : host) {
      if (c == '\\') c = '/';
    }
    return dir / host;
  }
  // The log's directory as the settings write it, with its last separator.
  std::string LogDir() const {
    const std::size_t last = log_file.find_last_of("\\/");
    return last == std::string::npos ? "" : log_file.substr(0, last + 1);
  }
  std::string OldLog() const { return Path(LogDir() + old_log_name); }
  std::string Scratch() const { return Path(LogDir() + "SCRATCH.LOG"); }
  std::string Log() const { return Path(log_file); }

  xfersum::Settings Values() const {
    xfersum::Settings s = BoardSettings("Mail Traffic");
    s.status_file = "STATUS.DAT";
    s.conference_file = "CONF.LST";
    s.log_file = log_file;
    s.keep_days = static_cast<std::int16_t>(keep_days);
    s.old_log_name = old_log_name;
    s.colour_file = "COLOURS.CFG";
    return s;
  }
  // The console of a run of the board that ends with the done line: the
  // conferences of the list, `out` and `in` messages counted, and what the
  // rotation reports after the totals (TrimmedLine(), a refusal, nothing).
  std::string Console(std::int64_t out, std::int64_t in, const std::string& after_totals) const {
    return CompleteRun(Values(), static_cast<std::int64_t>(conferences.size()), out, in, after_totals);
  }
  std::string TrimmedLine() const { return testing::TrimmedLine(Values()); }

  void Lay(const std::string& log) const {
    WriteFile(dir / "xfersum.cfg", SettingsFile(Values()));
    WriteFile(dir / "CONF.LST", ConferenceList(conferences));
    WriteFile(dir / "STATUS.DAT", CrLf(status));
    std::filesystem::create_directories(std::filesystem::path(Log()).parent_path());
    WriteFile(Log(), log);
  }

  RunResult Run(const std::string& environment = kBuiltInInterpreter) const {
    return RunProgramIn(dir.path(), kBoardRunDate, environment);
  }
};

// --- Logs --------------------------------------------------------------------

// A log whose every line stands as the copy writes it (indented as its
// kind wants, no blanks at its end, no comma or quote), so that the kept
// part of the log is its lines from the first record of the kept days on,
// byte for byte.
struct CopiedForm {
  std::vector<std::string> lines;
  std::size_t first_kept = 0;

  std::string Bytes() const { return CrLf(lines); }
  std::string Kept() const {
    return CrLf(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(first_kept),
                                         lines.end()));
  }
};

// A header line, then `exchanges` exchanges on each of `days`: an export
// with two counted Messages lines, a bundle sent, the session's end. The
// kept days begin with `first_kept_day`.
inline CopiedForm ExchangesOn(const std::vector<std::string>& days,
                              const std::string& first_kept_day, int exchanges) {
  const std::string exported = MailerMsgs(" 12", "MAILNEWS");
  const std::string sysops = MailerMsgs("  3", "SYSOPSNT");
  CopiedForm log;
  log.lines.push_back("Transfer log of 1:234/5");
  bool kept = false;
  for (const std::string& day : days) {
    for (int n = 0; n < exchanges; ++n) {
      if (!kept && day == first_kept_day) {
        log.first_kept = log.lines.size();
        kept = true;
      }
      char time[16];
      std::snprintf(time, sizeof time, "%02d:%02d:00", 8 + n / 60, n % 60);
      log.lines.push_back(Dated(day, "Export", time));
      log.lines.push_back(exported);
      log.lines.push_back(sysops);
      log.lines.push_back("       Bundle " + day + " " + std::to_string(n) + " sent to 1:234/5");
      log.lines.push_back("Session ended");
    }
  }
  if (!kept) log.first_kept = log.lines.size();
  return log;
}

// The records of a log of the usual form: its lines without leading
// blanks and tabs and without trailing blanks, each counted.
inline std::map<std::string, int> Records(const std::string& bytes) {
  std::map<std::string, int> records;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    const std::size_t text = line.find_first_not_of(" \t");
    line.erase(0, text == std::string::npos ? line.size() : text);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    ++records[line];
    start = end + 2;
  }
  return records;
}

// The records of the file, none when it does not exist.
inline std::map<std::string, int> RecordsOf(const std::string& path) {
  return FileExists(path) ? Records(ReadFile(path)) : std::map<std::string, int>{};
}

// --- The mailer ---------------------------------------------------------------

// The mailer's n-th record: a dated record of the run's day, as the
// mailer writes it, with its line end.
inline std::string MailerRecord(int n) {
  char time[16];
  std::snprintf(time, sizeof time, "12:%02d:%02d", n / 60 % 60, n % 60);
  return Dated("07-05-91", "Poll by the mailer record " + std::to_string(n), time) + "\r\n";
}

// Writes the whole record in one write, as a mailer writes a record.
inline void WriteRecord(int fd, const std::string& record) {
  if (::write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size())) {
    throw std::runtime_error("the mailer's write failed");
  }
}

// A mailer that opens the log by name for each record, creating it when
// it is missing.
inline void AppendByName(const std::string& log, const std::string& record) {
  const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("the mailer cannot open " + log);
  WriteRecord(fd, record);
  ::close(fd);
}

// A mailer that holds the log open on one descriptor from its start.
class HeldLog {
 public:
  explicit HeldLog(const std::string& log)
      : fd_(::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("the mailer cannot open " + log);
  }
  ~HeldLog() { ::close(fd_); }
  HeldLog(const HeldLog&) = delete;
  HeldLog& operator=(const HeldLog&) = delete;

  void Append(const std::string& record) const { WriteRecord(fd_, record); }

 private:
  int fd_;
};

}  // namespace xfersum::testing
