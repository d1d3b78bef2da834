// Whole runs of the program, in process, on the real POSIX file system and
// the built-in command interpreter, in a fresh directory for each input.
//
// Input: parts separated by the byte 30 (record separator):
//   0 options, one byte each (missing bytes are 0):
//       [0] bit 0 the console is a terminal, bits 1-2 its width (80, 40,
//           132, 10), bit 3 standard input is a terminal too;
//       [1] bit 0 the log lies in a directory logs\ (which exists), bits
//           1-6 the six bulletins are named NUL instead;
//       [2] the block size of reading channels (usual, 1, 2, 3, 7, 64, 512,
//           4096);
//       [3] today (1991-07-05, 2000-03-01, 1999-12-31, 2024-02-29);
//   1 the settings file, 2 the conference list, 3 the transfer log, 4 the
//   status file, 5 the colour file, 6 an old log already there.
// A part that is missing leaves its file out.
//
// The settings are the fuzzer's, but every file name among them is the
// harness's own: the settings are read with the program's field reader, and
// the bytes of each file-name field are replaced by a plain name of this
// directory, distinct for each setting (the old log, the scratch log and
// the colour file included). An input whose settings would read otherwise
// after the replacement is skipped.
//
// Properties, for every input:
//   - the run returns, and its console ends with the done line or with a
//     stop report of a known message; "STOP" (the fatal report) only when
//     the colour file was selected, after "Unrecoverable program error--";
//   - the program names no file but those of the settings, the settings
//     file and the scratch log, to the file system and to the rotation;
//     afterwards the directory holds no other file, and nothing beside it
//     has appeared;
//   - the transfer log as it was is afterwards the log or the old log, byte
//     for byte; the old log is that, or the old log from before, or gone;
//   - a rotation command that failed is reported on the console with its
//     reason; after a rotation of three commands the console reports the
//     trimming, the scratch log is gone and the new log reads to its
//     end: its records are records of the old log, in the same order, and
//     the bytes behind a byte 26 are those of the old log.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "driver/driver.h"
#include "fakes.h"
#include "fuzz_check.h"
#include "platform/posix/posix_command_interpreter.h"
#include "platform/posix/posix_file_system.h"
#include "text/channels.h"
#include "text/field_reader.h"

namespace xfersum::fuzz {
namespace {

constexpr char PartSeparator = '\x1e';

std::string g_parent;  // the fuzzer's own temporary directory
std::string g_run;     // g_parent + "/run", made afresh for each input
std::string g_start;   // the directory the fuzzer was started in

// ---------------------------------------------------------------------------
// Files of the run directory.

std::optional<std::string> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + path);
}

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(d);
  return names;
}

void RemoveTree(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    for (const std::string& name : Entries(path)) RemoveTree(path + "/" + name);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// ---------------------------------------------------------------------------
// The host: the real files and interpreter, watched.

class WatchedFiles : public FileSystem {
 public:
  explicit WatchedFiles(const std::set<std::string>& allowed) : allowed_(allowed) {}

  std::unique_ptr<InputFile> OpenForReading(const std::string& name) override {
    Allow(name);
    return files_.OpenForReading(name);
  }
  std::unique_ptr<OutputFile> OpenForWriting(const std::string& name) override {
    Allow(name);
    return files_.OpenForWriting(name);
  }
  std::unique_ptr<OutputFile> CreateNew(const std::string& name) override {
    Allow(name);
    return files_.CreateNew(name);
  }
  std::unique_ptr<OutputFile> OpenForAppending(const std::string& name) override {
    Allow(name);
    return files_.OpenForAppending(name);
  }
  std::optional<FileIdentity> IdentityOf(const std::string& name) override {
    Allow(name);
    return files_.IdentityOf(name);
  }
  NameKind KindOf(const std::string& name) override {
    Allow(name);
    return files_.KindOf(name);
  }
  bool SameFile(const std::string& a, const std::string& b) override {
    Allow(a);
    Allow(b);
    return files_.SameFile(a, b);
  }
  bool SameEntry(const std::string& a, const std::string& b) override {
    Allow(a);
    Allow(b);
    return files_.SameEntry(a, b);
  }
  void Rename(const std::string& from, const std::string& to) override {
    Allow(from);
    Allow(to);
    files_.Rename(from, to);
  }
  void Remove(const std::string& name) override {
    Allow(name);
    files_.Remove(name);
  }
  void ProbeWriting(const std::string& name, WriteKind kind) override {
    Allow(name);
    files_.ProbeWriting(name, kind);
  }
  bool KeptForItsOwner(const std::string& name) override {
    Allow(name);
    return files_.KeptForItsOwner(name);
  }
  std::optional<std::string> NameInOtherCase(const std::string& name) override {
    Allow(name);
    return files_.NameInOtherCase(name);
  }
  bool TakesDriveLetters() const override { return files_.TakesDriveLetters(); }
  void Allow(const std::string& name) const {
    if (allowed_.count(name) == 0) Fail("the program named the file \"" + Shown(name) + "\"");
  }

 private:
  const std::set<std::string>& allowed_;
  PosixFileSystem files_;
};

class WatchedCommands : public CommandInterpreter {
 public:
  explicit WatchedCommands(const WatchedFiles& files) : files_(files) {}
  CommandOutcome Run(const RotationCommand& command) override {
    files_.Allow(command.source);
    if (command.action != RotationCommand::Action::DeleteIfExists) files_.Allow(command.target);
    if (command.action == RotationCommand::Action::SwapIntoPlace) files_.Allow(command.check);
    const CommandOutcome outcome = commands_.Run(command);
    ran.emplace_back(command, outcome);
    return outcome;
  }
  CommandOutcome Foresee(const RotationCommand& command) override { return commands_.Foresee(command); }
  bool BuiltIn() const override { return commands_.BuiltIn(); }
  std::optional<Outside> OutsideInterpreter() const override { return commands_.OutsideInterpreter(); }

  std::vector<std::pair<RotationCommand, CommandOutcome>> ran;

 private:
  const WatchedFiles& files_;
  PosixCommandInterpreter commands_;
};

// ---------------------------------------------------------------------------
// The settings with the harness's file names.

struct Names {
  std::string directory;  // of the log: "" or "logs\"
  std::string status = "status.dat";
  std::string conferences = "confs.lst";
  std::string log;
  std::string bulletins[6] = {"sum.ans", "sum.asc", "last.ans", "last.asc", "graph.ans", "graph.asc"};
  std::string old_log = "transfer.old";
  std::string colours = "colors.dat";

  // The name of settings position 1..16, or nothing for a setting that
  // names no file.
  std::optional<std::string> At(int position) const {
    switch (position) {
      case 4: return status;
      case 5: return conferences;
      case 6: return log;
      case 7: case 8: case 9: case 10: case 11: case 12: return bulletins[position - 7];
      case 14: return old_log;
      case 16: return colours;
      default: return std::nullopt;
    }
  }
};

// The sixteen fields as the settings phase reads them: the fields read, and
// the error of the read that failed (0 when all sixteen were read).
struct SettingsFields {
  std::vector<std::string> fields;  // integer field 13 as its value's text
  std::vector<std::string> raw;     // the bytes each read consumed
  int error = 0;
  std::size_t consumed = 0;  // bytes of the successful reads
};

SettingsFields ReadSettingsFields(const std::string& bytes) {
  testing::MemoryFileSystem files;
  files.files["cfg"] = bytes;
  Channels channels(files);
  FieldReader reader(channels);
  reader.OpenForReading("cfg", 1);
  SettingsFields out;
  std::string raw;
  reader.SetCapture(&raw);
  for (int position = 1; position <= 16; ++position) {
    raw.clear();
    try {
      out.fields.push_back(position == 13 ? std::to_string(reader.ReadInteger(1)) : reader.ReadText(1));
    } catch (const RunError& e) {
      out.error = e.number();
      return out;
    }
    out.raw.push_back(raw);
    out.consumed += raw.size();
  }
  return out;
}

// The settings file with the harness's names, or nothing when they would
// not read back as given.
std::optional<std::string> WithHarnessNames(const std::string& bytes, const Names& names,
                                            SettingsFields& original) {
  original = ReadSettingsFields(bytes);
  std::string out;
  for (std::size_t i = 0; i < original.raw.size(); ++i) {
    const std::optional<std::string> name = names.At(static_cast<int>(i) + 1);
    out += name ? *name + "\r\n" : original.raw[i];
  }
  out += bytes.substr(original.consumed);

  const SettingsFields back = ReadSettingsFields(out);
  if (back.error != original.error || back.fields.size() != original.fields.size()) return std::nullopt;
  for (std::size_t i = 0; i < back.fields.size(); ++i) {
    const std::optional<std::string> name = names.At(static_cast<int>(i) + 1);
    if (back.fields[i] != (name ? *name : original.fields[i])) return std::nullopt;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Checks after the run.

const char* const KnownMessages[] = {
    "Illegal function call", "Overflow", "Out of memory", "Subscript out of range", "Type mismatch",
    "Out of string space", "Bad file name or number", "File not found", "Bad file mode",
    "File already open", "Device I/O error", "Disk full", "Input past end of file", "Bad file name",
    "Too many files", "Permission denied", "Disk not ready", "Disk-media error",
    "Path/File access error", "Path not found", "Unprintable error", "STOP",
};

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsHex4(const std::string& text, std::size_t at) {
  if (text.size() < at + 4) return false;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// The message of the stop report the console ends with, or nothing.
std::optional<std::string> StopMessage(std::string console, bool prompted) {
  if (prompted) {
    const std::string prompt = "\r\nHit any key to return to system\r\n";
    if (!EndsWith(console, prompt)) return std::nullopt;
    console.resize(console.size() - prompt.size());
  }
  const std::string suffix = " in line No line number in module XFERSUM  at address ";
  // "\r\n" MESSAGE SUFFIX XXXX ":" XXXX "\r\n"
  if (!EndsWith(console, "\r\n") || console.size() < suffix.size() + 13) return std::nullopt;
  const std::size_t address = console.size() - 2 - 9;
  if (!IsHex4(console, address) || console[address + 4] != ':' || !IsHex4(console, address + 5)) {
    return std::nullopt;
  }
  if (console.compare(address - suffix.size(), suffix.size(), suffix) != 0) return std::nullopt;
  const std::size_t end = address - suffix.size();
  const std::size_t start = console.rfind("\r\n", end);
  if (start == std::string::npos) return std::nullopt;
  return console.substr(start + 2, end - start - 2);
}

struct LogRead {
  std::vector<std::string> records;
  int error = 0;
};

LogRead ReadRecords(const std::string& bytes) {
  testing::MemoryFileSystem files;
  files.files["log"] = bytes;
  Channels channels(files);
  FieldReader reader(channels);
  reader.OpenForReading("log", 1);
  LogRead out;
  try {
    while (!reader.AtEnd(1)) out.records.push_back(reader.ReadText(1));
  } catch (const RunError& e) {
    out.error = e.number();
  }
  return out;
}

bool IsSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  std::size_t at = 0;
  for (const std::string& record : part) {
    while (at < whole.size() && whole[at] != record) ++at;
    if (at == whole.size()) return false;
    ++at;
  }
  return true;
}

std::string Trailer(const std::string& bytes) {
  const std::size_t eof = bytes.find('\x1a');
  return eof == std::string::npos ? std::string() : bytes.substr(eof);
}

std::string HostPath(const std::string& name) {
  std::string path = name;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return g_run + "/" + path;
}

}  // namespace
}  // namespace xfersum::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace xfersum::fuzz;
  unsetenv("COMSPEC");  // the built-in interpreter
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) Fail("getcwd");
  g_start = cwd;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/xfersum-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp " + pattern + ": " + std::strerror(errno));
  g_parent = pattern;
  g_run = g_parent + "/run";
  std::atexit([] { RemoveTree(g_parent); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace xfersum;
  using namespace xfersum::fuzz;
  const std::vector<std::string> parts =
      SplitAt(std::string_view(reinterpret_cast<const char*>(bytes), size), PartSeparator);
  auto part = [&](std::size_t i) -> std::optional<std::string> {
    if (i < parts.size()) return parts[i];
    return std::nullopt;
  };
  const std::string& options = parts[0];
  auto option = [&](std::size_t i) -> unsigned {
    return i < options.size() ? static_cast<unsigned char>(options[i]) : 0u;
  };

  Names names;
  if (option(1) & 1u) names.directory = "logs\\";
  names.log = names.directory + "transfer.log";
  for (int i = 0; i < 6; ++i) {
    if (option(1) & (2u << i)) names.bulletins[i] = "NUL";
  }
  const std::size_t block_sizes[] = {DefaultReadBlockSize, 1, 2, 3, 7, 64, 512, 4096};
  const LocalDate days[] = {{1991, 7, 5}, {2000, 3, 1}, {1999, 12, 31}, {2024, 2, 29}};

  // Every name the program may give the file system or the rotation.
  std::set<std::string> allowed = {"xfersum.cfg", names.status, names.conferences, names.log,
                                   names.directory + names.old_log,
                                   names.directory + "SCRATCH.LOG", names.colours};
  for (const std::string& bulletin : names.bulletins) allowed.insert(bulletin);

  SettingsFields settings_fields;
  std::optional<std::string> settings;
  if (part(1)) {
    settings = WithHarnessNames(*part(1), names, settings_fields);
    if (!settings) return 0;
  }

  // The directory of this run.
  RemoveTree(g_run);
  if (mkdir(g_run.c_str(), 0777) != 0) Fail("mkdir " + g_run + ": " + std::strerror(errno));
  if (!names.directory.empty() && mkdir((g_run + "/logs").c_str(), 0777) != 0) Fail("mkdir logs");
  if (settings) WriteHostFile(g_run + "/xfersum.cfg", *settings);
  const std::pair<std::size_t, std::string> inputs[] = {
      {2, names.conferences}, {3, names.log}, {4, names.status}, {5, names.colours},
      {6, names.directory + names.old_log}};
  for (const auto& [index, name] : inputs) {
    if (part(index)) WriteHostFile(HostPath(name), *part(index));
  }
  const std::optional<std::string> log_before = part(3);
  const std::optional<std::string> old_before = part(6);

  testing::FakeConsole console;
  console.terminal = (option(0) & 1u) != 0;
  console.width = std::array<int, 4>{80, 40, 132, 10}[(option(0) >> 1) & 3u];
  console.interactive = (option(0) & 8u) != 0;
  testing::FixedClock clock;
  clock.today = days[option(3) % 4];
  clock.seconds = 3600.0 * (option(3) / 4 % 24);
  WatchedFiles files(allowed);
  WatchedCommands commands(files);
  testing::RecordingRunLock run_lock;
  Host host{console, files, clock, commands, run_lock};
  RunOptions run_options;
  run_options.read_block_size = block_sizes[option(2) % 8];

  if (chdir(g_run.c_str()) != 0) Fail("chdir");
  RunProgram(host, run_options);
  if (chdir(g_start.c_str()) != 0) Fail("chdir back");

  auto broken = [&](const std::string& what) {
    Fail(what + "\n--- console ---\n" + Shown(console.out, 4000));
  };

  // How the run ended.
  const bool done = EndsWith(console.out, "\r\n  *** XFERSUM DONE! ***\r\n");
  if (done) {
    if (console.key_waits != 0) broken("a run that ended normally waited for a key");
  } else {
    const std::optional<std::string> message = StopMessage(console.out, console.interactive);
    if (!message) broken("the run ended with neither the done line nor a stop report");
    bool known = false;
    for (const char* m : KnownMessages) known = known || *message == m;
    if (!known) broken("unknown stop message \"" + Shown(*message) + "\"");
    if (*message == "STOP") {
      const bool colour_file = settings_fields.fields.size() >= 15 &&
                               !settings_fields.fields[14].empty() &&
                               (settings_fields.fields[14][0] == 'Y' || settings_fields.fields[14][0] == 'y');
      if (!colour_file) broken("a fatal report without the colour file selected");
      if (console.out.find("Unrecoverable program error--") == std::string::npos) {
        broken("STOP without the unrecoverable error lines");
      }
    }
    if (console.key_waits != (console.interactive ? 1 : 0)) broken("the key wait is wrong");
  }

  // Nothing but the run's own files.
  const std::set<std::string> beside = Entries(g_parent);
  if (beside != std::set<std::string>{"run"}) broken("a file appeared beside the run directory");
  std::set<std::string> own;
  for (const std::string& name : allowed) {
    own.insert(name.substr(0, name.find('\\')));  // "logs" for logs\...
  }
  for (const std::string& name : Entries(g_run)) {
    if (own.count(name) == 0) broken("the run left the file " + Shown(name));
  }
  if (!names.directory.empty()) {
    for (const std::string& name : Entries(g_run + "/logs")) {
      if (allowed.count("logs\\" + name) == 0) broken("the run left the file logs/" + Shown(name));
    }
  }

  // The transfer log survives.
  const std::optional<std::string> log_after = ReadHostFile(HostPath(names.log));
  const std::optional<std::string> old_after = ReadHostFile(HostPath(names.directory + names.old_log));
  const std::optional<std::string> scratch_after = ReadHostFile(HostPath(names.directory + "SCRATCH.LOG"));
  if (!log_before) {
    if (log_after) broken("a log appeared");
    return 0;
  }
  if (log_after != log_before && old_after != log_before) {
    broken("the log as it was is neither the log nor the old log");
  }
  if (old_after && old_after != log_before && old_after != old_before) {
    broken("the old log holds something else");
  }
  // The rotation and its report. (The console is not searched for the
  // report alone: the settings' names may hold any text.)
  const bool rotated = commands.ran.size() == 3 && commands.ran.back().second.done;
  if (!commands.ran.empty() && !commands.ran.back().second.done) {
    const auto& [command, outcome] = commands.ran.back();
    if (console.out.find("\r\n\r\nLog not trimmed: " + command.text + " -- " + outcome.reason + "\r\n") ==
        std::string::npos) {
      broken("no report of the failed command " + Shown(command.text));
    }
  }
  if (rotated) {
    std::string upper = names.log;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string keep = settings_fields.fields.size() >= 13 ? settings_fields.fields[12] : "";
    const std::string report = "\r\n\r\nTrimmed " + upper + " to  " + keep + "  days in length\r\n";
    // Its items fit on one line of a console of 80 columns or more.
    if (console.width >= 80 && console.out.find(report) == std::string::npos) {
      broken("no report of the trimming");
    }
    if (old_after != log_before) broken("trimmed, but the old log is not the log as it was");
    if (!log_after) broken("trimmed, but there is no log");
    if (scratch_after) broken("trimmed, but the scratch log is still there");
    const LogRead before = ReadRecords(*log_before);
    const LogRead after = ReadRecords(*log_after);
    if (before.error != 0) broken("trimmed a log that does not read to its end");
    if (after.error != 0) {
      broken("the trimmed log does not read to its end (error " + std::to_string(after.error) + ")");
    }
    if (!IsSubsequence(after.records, before.records)) {
      broken("the trimmed log holds records that are not the log's, or in another order");
    }
    if (!log_after->empty() && Trailer(*log_after) != Trailer(*log_before)) {
      broken("the bytes behind the byte 26 were not kept");
    }
  }
  return 0;
}
