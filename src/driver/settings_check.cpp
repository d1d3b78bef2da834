// The settings report. The settings come from the settings phase itself,
// every file is counted with the field reader, and each step of the run is
// decided by running the run's own phase or test on a program state of the
// report's own, whose console output goes nowhere; so the report shows
// what a run would see, not what the file looks like in an editor. Files
// are opened for reading only.
#include "driver/settings_check.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin_common.h"
#include "calendar/calendar.h"
#include "colour/colour_scheme.h"
#include "driver/command_line.h"
#include "driver/phases.h"
#include "driver/program_state.h"
#include "driver/settings.h"
#include "log/conference_table.h"
#include "log/last_transfer.h"
#include "log/log_survey.h"
#include "log/log_trimming.h"
#include "text/channels.h"
#include "base/run_error.h"
#include "text/text_functions.h"

namespace xfersum {
namespace {

constexpr int CheckChannel = 1;

// The settings by position (index 0 unused); keep_days, the one number,
// has no text member.
struct SettingField {
  const char* name;
  std::string Settings::*text;
};
const SettingField SettingFields[SettingCount + 1] = {
    {"", nullptr},
    {"title", &Settings::title},
    {"board_name", &Settings::board_name},
    {"network_name", &Settings::network_name},
    {"status_file", &Settings::status_file},
    {"conference_file", &Settings::conference_file},
    {"log_file", &Settings::log_file},
    {"summary_ansi_file", &Settings::summary_ansi_file},
    {"summary_ascii_file", &Settings::summary_ascii_file},
    {"last_ansi_file", &Settings::last_ansi_file},
    {"last_ascii_file", &Settings::last_ascii_file},
    {"graph_ansi_file", &Settings::graph_ansi_file},
    {"graph_ascii_file", &Settings::graph_ascii_file},
    {"keep_days", nullptr},
    {"old_log_name", &Settings::old_log_name},
    {"use_colour_file", &Settings::use_colour_file},
    {"colour_file", &Settings::colour_file},
};

std::string SettingValue(const Settings& s, int position) {
  if (position == KeepDaysPosition) return std::to_string(s.keep_days);
  return s.*SettingFields[position].text;
}

// "7 log_file": how the report names a setting.
std::string SettingLabel(int position) {
  return std::to_string(position) + " " + SettingFields[position].name;
}

// A value between brackets. Control bytes are shown as ^ and a letter (a
// tab as ^I) so that a tab left behind a word, which the reader keeps,
// can be seen; every other byte is shown as it is.
std::string Bracketed(std::string_view value) {
  std::string text = "[";
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      text += '^';
      text += static_cast<char>(byte ^ 0x40);
    } else {
      text += c;
    }
  }
  return text + "]";
}

std::string ErrorText(int number) {
  return "error " + std::to_string(number) + " \"" + RunErrorMessage(number) + "\"";
}

std::string Counted(std::int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The error the operation raises, 0 when it raises none.
int ErrorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunError& e) {
    return e.number();
  }
  return 0;
}

class Report {
 public:
  void Line(std::string_view text = {}) {
    text_.append(text);
    text_.append("\n");
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A file read to its end the way a run reads it: one field after another
// with the field reader, position `integer_position` (if any) as an
// integer, until the end-of-file test says the data have ended.
struct FieldCount {
  int open_error = 0;       // 0 when the file was opened
  std::int64_t fields = 0;  // fields read before the end or the error
  int read_error = 0;       // the error that stopped the reading, or 0
  bool last_empty = false;  // the last field read is empty text
  // With a capture asked for: every byte the reads consumed, and where
  // each field's bytes begin among them.
  std::string consumed;
  std::vector<std::size_t> field_begins;
};

enum class Capture { None, Fields };

FieldCount CountFields(ProgramState& state, const std::string& name, int integer_position = 0,
                       Capture capture = Capture::None) {
  FieldCount count;
  FieldReader& in = state.reader;
  try {
    in.OpenForReading(name, CheckChannel);
  } catch (const RunError& e) {
    count.open_error = e.number();
    return count;
  }
  if (capture == Capture::Fields) in.SetCapture(&count.consumed);
  try {
    while (!in.AtEnd(CheckChannel)) {
      count.field_begins.push_back(count.consumed.size());
      if (count.fields + 1 == integer_position) {
        in.ReadInteger(CheckChannel);
        count.last_empty = false;
      } else {
        count.last_empty = in.ReadText(CheckChannel).empty();
      }
      ++count.fields;
    }
  } catch (const RunError& e) {
    count.read_error = e.number();
  }
  in.SetCapture(nullptr);
  state.channels.CloseChannel(CheckChannel);
  return count;
}

// The line ends of the data, which end at the physical end or before the
// first byte 26, as for the reader.
struct LineEnds {
  std::int64_t cr_lf = 0;
  std::int64_t lf_alone = 0;
  std::int64_t cr_alone = 0;
  bool ctrl_z = false;
};

LineEnds ScanLineEnds(FileSystem& files, const std::string& name) {
  LineEnds ends;
  std::unique_ptr<InputFile> file;
  try {
    file = files.OpenForReading(name);
  } catch (const RunError&) {
    return ends;  // the field count has already reported why
  }
  char block[1 << 14];
  bool after_cr = false;
  try {
    while (!ends.ctrl_z) {
      const std::size_t n = file->Read(block, sizeof block);
      if (n == 0) break;
      for (std::size_t i = 0; i < n; ++i) {
        const char c = block[i];
        if (c == 26) {
          ends.ctrl_z = true;
          break;
        }
        if (c == '\n') {
          ++(after_cr ? ends.cr_lf : ends.lf_alone);
        } else if (after_cr) {
          ++ends.cr_alone;
        }
        after_cr = c == '\r';
      }
    }
  } catch (const RunError&) {
    // A read failure shows in the field count as well.
  }
  if (after_cr) ++ends.cr_alone;
  return ends;
}

// The line ends in a few words, and the lines of advice that go with them.
struct LineEndText {
  std::string summary;
  std::vector<std::string> advice;
};

LineEndText DescribeLineEnds(const LineEnds& e) {
  const std::int64_t total = e.cr_lf + e.lf_alone + e.cr_alone;
  LineEndText text;
  if (total == 0) {
    text.summary = "no line end";
  } else if (e.cr_lf == total) {
    text.summary = "lines end in CR LF";
  } else if (e.lf_alone == total) {
    text.summary = "lines end in LF alone, not CR LF";
    text.advice.push_back("a run finds no line end in them, so the lines run together:");
    text.advice.push_back("save the file with CR LF line ends");
  } else if (e.cr_alone == total) {
    text.summary = "lines end in CR alone, not CR LF";
  } else {
    text.summary = "line ends are mixed:";
    const char* sep = " ";
    if (e.cr_lf > 0) {
      text.summary += sep + std::to_string(e.cr_lf) + " CR LF";
      sep = ", ";
    }
    if (e.lf_alone > 0) {
      text.summary += sep + std::to_string(e.lf_alone) + " LF alone";
      sep = ", ";
    }
    if (e.cr_alone > 0) text.summary += sep + std::to_string(e.cr_alone) + " CR alone";
    if (e.lf_alone > 0)
      text.advice.push_back("a line that ends in LF alone runs into the next one");
  }
  if (e.ctrl_z)
    text.advice.push_back("the data end at a Ctrl-Z (byte 26); what follows it is never read");
  return text;
}

bool BeginsWithDriveLetter(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// A name such as C:\NET\TRANSFER.LOG where names have no drive letter.
bool DriveLetterHint(Report& r, FileSystem& files, const std::string& name) {
  if (!BeginsWithDriveLetter(name) || files.TakesDriveLetters()) return false;
  r.Line("    drive letters mean nothing here: name the file from the board's directory");
  r.Line("    or by an absolute path");
  return true;
}

// What may explain a name that is not found, a directory of it missing:
// the name in another letter case that exists, a drive letter on a host
// without them, or the directory that is missing.
void NotFoundHints(Report& r, FileSystem& files, const std::string& name, int error) {
  if (const std::optional<std::string> other = files.NameInOtherCase(name)) {
    r.Line("    " + Bracketed(*other) + " exists: letter case counts here");
    return;
  }
  if (DriveLetterHint(r, files, name) || error != error::PathNotFound) return;
  const std::string directory = LogDirectory(name);
  if (!directory.empty() && files.KindOf(directory) == NameKind::Missing) {
    r.Line("    the directory " + Bracketed(directory) + " does not exist");
  }
}

// The first lines of a file's entry: its role and name, then whether it
// opens, its fields and its line ends. `needed` is how many fields a run
// reads (0: all of them), which decides whether a read error matters.
void FileEntry(Report& r, ProgramState& state, std::string_view role, const std::string& name,
               const FieldCount& count, std::int64_t needed) {
  FileSystem& files = state.host.files;
  r.Line("  " + std::string(role) + " " + Bracketed(name));
  if (count.open_error == error::FileNotFound) {
    if (const std::optional<std::string> other = files.NameInOtherCase(name)) {
      r.Line("    does not exist; " + Bracketed(*other) + " does: letter case counts here");
    } else {
      r.Line("    does not exist");
      DriveLetterHint(r, files, name);
    }
    return;
  }
  if (count.open_error != 0) {
    r.Line("    cannot be opened: " + ErrorText(count.open_error));
    if (count.open_error == error::PathNotFound) NotFoundHints(r, files, name, count.open_error);
    if (count.open_error == error::PathFileAccessError) {
      const NameKind kind = files.KindOf(name);
      if (kind == NameKind::Directory) r.Line("    it is a directory, not a file");
      if (kind == NameKind::Other) {
        r.Line("    it is not a regular file (a FIFO, a device or a socket)");
      }
    }
    return;
  }
  const std::string fields = count.fields == 0 && count.read_error == 0
                                 ? "empty"
                                 : Counted(count.fields, "field", "fields");
  const LineEndText ends = DescribeLineEnds(ScanLineEnds(files, name));
  r.Line("    exists, " + fields + ", " + ends.summary);
  for (const std::string& advice : ends.advice) r.Line("    " + advice);
  if (count.read_error != 0) {
    const std::int64_t at = count.fields + 1;
    std::string line =
        "    reading stops at field " + std::to_string(at) + " with " + ErrorText(count.read_error);
    line +=
        needed == 0 || at <= needed ? ": a run stops there too" : ", beyond the fields a run reads";
    r.Line(line);
  }
}

// The error a run stops with at a file, from its opening or from a read
// within the first `needed` fields (0: all of them); 0 when it gets past.
int ReadStop(const FieldCount& count, std::int64_t needed) {
  if (count.open_error != 0) return count.open_error;
  if (count.read_error != 0 && (needed == 0 || count.fields + 1 <= needed)) return count.read_error;
  return 0;
}

// The files are checked one after the other, so a run may stop at an
// earlier one before it opens this one.
void OpenStopLine(Report& r, const FieldCount& count) {
  if (count.open_error != 0) {
    r.Line("    a run that gets this far stops here with " + ErrorText(count.open_error));
  }
}

// What the settings list found.
struct SettingsRead {
  bool complete = false;         // all sixteen read, as a run reads them
  bool line_end_inside = false;  // a value read holds a CR or an LF
  int stop = 0;                  // the error a run stops with at the settings
};

// Only a field that begins with a double quote keeps a line end: it takes
// in the lines after it up to the closing quote.
bool HoldsLineEnd(std::string_view value) {
  return value.find_first_of("\r\n") != std::string_view::npos;
}

// Whether the run's centring of a heading gets through.
bool Centres(const std::string& text) {
  return ErrorOf([&] { CentringPad(text); }) == 0;
}

// A line of a file as written: its number (from 1; a line ends at CR LF,
// LF or CR) and its text without the blanks and tabs before it and the
// blanks after it.
struct WrittenLine {
  std::int64_t number = 1;
  std::string text;
};

// The line on which the field that begins at `at` has its first byte.
WrittenLine LineAt(std::string_view bytes, std::size_t at) {
  while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t')) ++at;
  WrittenLine line;
  std::size_t start = 0;
  for (std::size_t i = 0; i < at && i < bytes.size(); ++i) {
    const bool ends = bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'));
    if (ends) {
      ++line.number;
      start = i + 1;
    }
  }
  std::size_t end = bytes.find_first_of("\r\n", start);
  if (end == std::string_view::npos) end = bytes.size();
  std::string_view text = bytes.substr(start, end - start);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  line.text = std::string(text);
  return line;
}

// The settings list.
SettingsRead SettingsSection(Report& r, ProgramState& state, const FieldCount& count) {
  SettingsRead result;
  r.Line("Settings, by position");
  int stop_number = 0;
  try {
    ReadSettings(state);
  } catch (const RunError& e) {
    stop_number = e.number();
    state.channels.CloseAllQuietly();
  }
  result.stop = stop_number;
  if (stop_number != 0 && count.open_error != 0) {
    r.Line("  " + std::string(SettingsFileName) + " cannot be read: " + ErrorText(stop_number));
    r.Line("  A run stops here, before its banner.");
    return result;
  }
  // The count reads the fields in the order of the settings phase, so it
  // tells how far that phase got before it stopped.
  const std::int64_t read =
      stop_number == 0 ? SettingCount : std::min<std::int64_t>(count.fields, SettingCount);
  for (int position = 1; position <= SettingCount; ++position) {
    std::string line = std::to_string(position);
    line = std::string(4 - line.size(), ' ') + line + " " + SettingFields[position].name;
    line += std::string(24 - line.size(), ' ');
    if (position <= read) {
      const std::string value = SettingValue(state.settings, position);
      result.line_end_inside = result.line_end_inside || HoldsLineEnd(value);
      line += Bracketed(value);
      r.Line(line);
      // The setting as written, where that is not the value alone on the
      // line of its position.
      const auto at = static_cast<std::size_t>(position - 1);
      if (at < count.field_begins.size()) {
        const WrittenLine written = LineAt(count.consumed, count.field_begins[at]);
        if (written.number != position || (written.text != value && written.text != "\"" + value + "\"")) {
          r.Line(std::string(24, ' ') + "as written on line " + std::to_string(written.number) + ": " +
                 Bracketed(written.text));
        }
      }
      continue;
    }
    if (position == read + 1) {
      line += "-- a run stops here: " + ErrorText(stop_number);
    } else {
      line += "-- not read";
    }
    r.Line(line);
  }
  if (stop_number != 0 && read == SettingCount) {
    std::string line = "  A run stops after reading them: " + ErrorText(stop_number);
    if (stop_number == error::IllegalFunctionCall) {
      const bool title = !Centres(state.settings.title);
      line += std::string(" (the ") + (title ? "title" : "board_name") +
              " is 80 bytes or longer and cannot be centred in 79 columns)";
    }
    r.Line(line);
  }
  result.complete = stop_number == 0;
  return result;
}

void SettingsFileNotes(Report& r, const FieldCount& count, const SettingsRead& read) {
  if (count.open_error != 0) return;
  if (read.line_end_inside) {
    r.Line("    a value holds a line end (^M^J): a double quote that is not closed on its");
    r.Line("    line takes in the lines after it, up to the next double quote or the end");
    r.Line("    of the file");
  }
  if (count.read_error != 0 || count.fields <= SettingCount) return;
  r.Line("    a run reads the first 16 and ignores the rest; an unquoted comma, a word");
  r.Line("    after a closing double quote or a word after the number of days moves every");
  r.Line("    later setting by one: check the list");
}

// A file a run opens, for the same-file warnings.
struct NamedFile {
  enum class Use { Read, Scratch, OldLog, Bulletin };
  std::string what;     // "the transfer log"
  std::string setting;  // "6 log_file", or empty for the settings file
  std::string name;     // the name a run opens
  Use use;
  bool is_log = false;
};

struct BulletinVersion {
  int position;
  const char* what;
};
constexpr BulletinVersion BulletinVersions[] = {
    {7, "the ANSI summary bulletin"},       {8, "the plain summary bulletin"},
    {9, "the ANSI last transfer bulletin"}, {10, "the plain last transfer bulletin"},
    {11, "the ANSI usage graph bulletin"},  {12, "the plain usage graph bulletin"},
};

// What goes wrong when `a` and the later `b` are one file.
std::string Consequence(const NamedFile& a, const NamedFile& b) {
  using Use = NamedFile::Use;
  if (a.use == Use::Bulletin && b.use == Use::Bulletin)
    return "the second bulletin replaces the first";
  if (b.use == Use::Bulletin) return "the bulletin would overwrite " + a.what;
  if (a.use == Use::OldLog || b.use == Use::OldLog) {
    const NamedFile& other = a.use == Use::OldLog ? b : a;
    if (other.is_log) return "the old log would be the log itself, so a run does not trim the log";
    if (other.use == Use::Scratch) {
      return "the old log would be the scratch file, so a run does not trim the log";
    }
    return "a run refuses to trim the log, which would delete " + other.what;
  }
  if (a.use == Use::Scratch || b.use == Use::Scratch) {
    const NamedFile& other = a.use == Use::Scratch ? b : a;
    if (other.is_log) {
      return "a run would stop with " + ErrorText(error::FileAlreadyOpen) +
             " when it starts the copy";
    }
    return "a run removes " + other.what + " to make its copy of the log there";
  }
  return "a run reads the one file for both";
}

// "Warning: the transfer log [transfer.log] (6 log_file)"
std::string Described(const NamedFile& f, std::string_view lead) {
  std::string text = std::string(lead) + f.what + " " + Bracketed(f.name);
  if (!f.setting.empty()) text += " (" + f.setting + ")";
  return text;
}

void SameFileWarnings(Report& r, FileSystem& files, const std::vector<NamedFile>& named) {
  bool any = false;
  for (std::size_t i = 0; i < named.size(); ++i) {
    for (std::size_t j = i + 1; j < named.size(); ++j) {
      const NamedFile& a = named[i];
      const NamedFile& b = named[j];
      if (a.name.empty() || b.name.empty() || !files.SameFile(a.name, b.name)) continue;
      // The old log is the log itself only as the same name, as the run
      // tests it: a second hard link of the log goes at the first command.
      const bool old_and_log = (a.use == NamedFile::Use::OldLog && b.is_log) || (b.use == NamedFile::Use::OldLog && a.is_log);
      if (old_and_log && !files.SameEntry(a.name, b.name)) continue;
      if (!any) {
        r.Line();
        r.Line("Warnings");
        any = true;
      }
      r.Line("  " + Described(a, "Warning: "));
      r.Line("    " + Described(b, "and "));
      r.Line("    are one file: " + Consequence(a, b));
    }
  }
  if (!any) {
    r.Line();
    r.Line("No two settings name the same file.");
  }
}

// Every file a run opens, in the order it first opens them.
std::vector<NamedFile> NamedFiles(const Settings& s) {
  using Use = NamedFile::Use;
  std::vector<NamedFile> named;
  named.push_back({"the settings file", "", SettingsFileName, Use::Read});
  if (ColourSourceOf(s.use_colour_file) == ColourSource::ColourFile) {
    named.push_back({"the colour file", SettingLabel(16), s.colour_file, Use::Read});
  }
  named.push_back({"the conference list", SettingLabel(5), s.conference_file, Use::Read});
  named.push_back({"the transfer log", SettingLabel(6), s.log_file, Use::Read, true});
  if (TrimsTheLog(s.keep_days)) {
    named.push_back({"the scratch file", "", ScratchLogPath(s.log_file), Use::Scratch});
    named.push_back({"the old log", SettingLabel(14) + " in the log's directory",
                     OldLogPath(s.log_file, s.old_log_name), Use::OldLog});
  }
  named.push_back({"the status file", SettingLabel(4), s.status_file, Use::Read});
  for (const BulletinVersion& v : BulletinVersions) {
    const std::string name = SettingValue(s, v.position);
    if (!IsSkippedBulletinName(name)) {
      named.push_back({v.what, SettingLabel(v.position), name, Use::Bulletin});
    }
  }
  return named;
}

// How the run ends, as the report foresees it: the first stop, or a log
// left untrimmed.
struct Foreseen {
  int stop = 0;
  bool log_not_trimmed = false;

  RunOutcome Outcome() const {
    if (stop != 0) return RunOutcome::Stopped;
    return log_not_trimmed ? RunOutcome::LogNotTrimmed : RunOutcome::Complete;
  }
};

// The run's steps after the settings, each found by the run's own phase or
// test, for the outline and the log's summary.
struct Findings {
  ColourSource colours = ColourSource::Defaults;
  bool colour_file_missing = false;
  int colour_stop = 0;
  int conference_stop = 0;
  std::int64_t conference_count = 0;
  int log_stop = 0;
  // Trimming: the stop at the scratch log and its cause, the refusal or
  // the failed command foreseen.
  int scratch_stop = 0;
  std::string scratch_cause;
  int log_read_stop = 0;
  int count_stop = 0;  // while counting (a count beyond the 32-bit range)
  std::optional<std::string> refusal;
  std::vector<std::string> failed_command;  // the lines that tell of it
  // An outside interpreter that cannot be started: the stop, and the
  // interpreter.
  int command_stop = 0;
  std::optional<CommandInterpreter::Outside> outside;
  std::optional<LogSurvey> survey;
  int status_stop = 0;
  // The last-transfer line, once the status file has been read, and the
  // stop its centring gives.
  std::string last_transfer_line;
  int last_transfer_stop = 0;
};

// The entries of the files a run reads after the settings, in the order it
// reads them; each ends with what a run makes of the file. The phases that
// read them run on the report's program state, as far as a run gets.
Findings FileEntries(Report& r, ProgramState& state) {
  const Settings& s = state.settings;
  Findings f;
  f.colours = ColourSourceOf(s.use_colour_file);
  if (f.colours == ColourSource::ColourFile) {
    const FieldCount count = CountFields(state, s.colour_file);
    FileEntry(r, state, "colour file", s.colour_file, count, ColourFileFields);
    const int phase = ErrorOf([&] { ColourFileStep(state); });
    state.channels.CloseAllQuietly();
    if (phase == error::FileNotFound && count.open_error == error::FileNotFound) {
      f.colour_file_missing = true;
      r.Line("    a run shows \"" + s.colour_file +
             " file not found\" and uses the default colours");
    } else {
      OpenStopLine(r, count);
      f.colour_stop = phase;
      if (f.colour_stop != 0 && ReadStop(count, ColourFileFields) == 0) {
        r.Line("    a run reads " + std::to_string(ColourFileFields) + ", two words for each of the " +
               std::to_string(ColourFileFields / 2) + " colours: it stops with " + ErrorText(f.colour_stop));
      } else if (count.open_error == 0 && count.fields > ColourFileFields) {
        r.Line("    a run reads the first " + std::to_string(ColourFileFields) + ", two words for each of the " +
               std::to_string(ColourFileFields / 2) + " colours");
      }
    }
  } else {
    r.Line("  colour file " + Bracketed(s.colour_file));
    r.Line("    not read: use_colour_file does not begin with Y");
  }

  const FieldCount conferences = CountFields(state, s.conference_file);
  FileEntry(r, state, "conference list", s.conference_file, conferences, 0);
  OpenStopLine(r, conferences);
  f.conference_stop = ErrorOf([&] {
    CountConferencesStep(state);
    ConferenceNamesStep(state);
  });
  state.channels.CloseAllQuietly();
  f.conference_count = state.conferences.count;
  if (f.conference_stop != 0 && ReadStop(conferences, 0) == 0) {
    const std::int64_t count = conferences.fields - ConferenceListHeaderFields;
    if (count < 0) {
      r.Line("    fewer than the " + std::to_string(ConferenceListHeaderFields) +
             " header fields: a run stops with " + ErrorText(f.conference_stop));
    } else {
      r.Line("    more than " + std::to_string(MaxConferences) + " conferences: a run stops with " +
             ErrorText(f.conference_stop));
    }
  } else if (f.conference_stop == 0) {
    r.Line("    the " + std::to_string(ConferenceListHeaderFields) + " header fields and " +
           Counted(f.conference_count, "conference", "conferences"));
    if (f.conference_count > 0 && conferences.last_empty) {
      r.Line("    the last field is empty (an empty last line?): a run shows it as a conference");
      r.Line("    without a name");
    }
  }

  const FieldCount log = CountFields(state, s.log_file);
  FileEntry(r, state, "transfer log", s.log_file, log, 0);
  OpenStopLine(r, log);
  f.log_stop = log.open_error;
  f.log_read_stop = log.read_error;

  const FieldCount status = CountFields(state, s.status_file);
  FileEntry(r, state, "status file", s.status_file, status, StatusFileFields);
  OpenStopLine(r, status);
  // The last-transfer phase in its steps: the field read, then the line
  // and its centring.
  std::string field;
  f.status_stop = ErrorOf([&] { field = ReadStatusField(state.reader, state.channels, s.status_file); });
  state.channels.CloseAllQuietly();
  if (f.status_stop != 0) {
    if (ReadStop(status, StatusFileFields) == 0) {
      r.Line("    a run reads the second field: it stops with " + ErrorText(f.status_stop));
    }
    return f;
  }
  f.last_transfer_line = LastTransferLineOf(s.network_name, field);
  f.last_transfer_stop = ErrorOf([&] { LastTransferPadOf(f.last_transfer_line); });
  return f;
}

// After a name between brackets; the next line goes on with "bit".
constexpr const char* KeptForItsOwnerText = " belongs to another user and the directory has the sticky";

// A command of the rotation foreseen to fail, and the line a run shows.
std::vector<std::string> FailedCommandLines(FileSystem& files, const ForeseenFailure& failure) {
  using Action = RotationCommand::Action;
  const RotationCommand& command = failure.command;
  std::vector<std::string> lines;
  if (command.action == Action::DeleteIfExists && files.KeptForItsOwner(command.source)) {
    lines = {"    " + Bracketed(command.source) + std::string(KeptForItsOwnerText),
             "    bit, so this user may not delete it: the first command fails and a run shows"};
  } else if (command.action == Action::SwapIntoPlace && files.KeptForItsOwner(command.target)) {
    lines = {"    " + Bracketed(command.target) + std::string(KeptForItsOwnerText),
             "    bit, so this user may not replace it: the last command fails and a run shows"};
  } else {
    lines = {"    a command of the trim fails (" + failure.reason + "): a run shows"};
  }
  lines.push_back("    \"" + NotTrimmedText(failure.what, failure.reason) + "\"");
  return lines;
}

// The log step of the run, once it has got that far: the scratch log a
// trim makes, the scan's findings, then what the rotation would meet.
void LogStep(ProgramState& state, Findings& f) {
  const Settings& s = state.settings;
  FileSystem& files = state.host.files;
  CalendarStep(state);
  const bool trimming = TrimsTheLog(s.keep_days);
  if (trimming) {
    const std::string scratch = ScratchLogPath(s.log_file);
    f.scratch_stop = ErrorOf([&] { CheckScratchName(files, scratch, s.log_file); });
    if (f.scratch_stop == error::FileAlreadyOpen) {
      f.scratch_cause = "the log itself is named SCRATCH.LOG, the name of its copy";
    } else if (f.scratch_stop != 0) {
      f.scratch_cause = "a directory stands under that name";
    } else {
      f.scratch_stop = ErrorOf([&] { files.ProbeWriting(scratch, WriteKind::NewInDirectory); });
      if (f.scratch_stop == error::PathFileAccessError) {
        f.scratch_cause = "the log's directory may not be written by this user: no copy can be made there";
      } else if (f.scratch_stop != 0) {
        f.scratch_cause = "no copy can be made in the log's directory";
      } else {
        // What stands there is removed first, where it may be.
        f.scratch_stop = ErrorOf([&] { files.ProbeWriting(scratch, WriteKind::ReplaceInDirectory); });
        if (f.scratch_stop != 0 && files.KeptForItsOwner(scratch)) {
          f.scratch_cause = Bracketed(scratch) + KeptForItsOwnerText +
                            "\n    bit, so this user may not remove it: no copy can be made there";
        } else if (f.scratch_stop != 0) {
          f.scratch_cause = Bracketed(scratch) + " may not be removed by this user: no copy can be made there";
        }
      }
    }
    if (f.scratch_stop != 0) return;
  }
  if (f.log_read_stop != 0) return;
  try {
    f.survey = SurveyLog(state.reader, state.channels, CheckChannel, s.log_file, state.calendar,
                         state.conferences, trimming);
  } catch (const RunError& e) {
    f.count_stop = e.number();
    state.channels.CloseAllQuietly();
    return;
  }
  if (!trimming) return;
  f.refusal = RotationRefusal(s, files, f.survey->drops_kept_lines);
  if (f.refusal) return;
  // The commands, as the interpreter foresees them: an outside one that
  // cannot be started stops the run at the first.
  std::optional<ForeseenFailure> failure;
  f.command_stop = ErrorOf([&] { failure = ForeseeRotation(s, state.host.commands); });
  if (f.command_stop != 0) {
    f.outside = state.host.commands.OutsideInterpreter();
    return;
  }
  if (s.old_log_name.empty()) return;
  // The old log is deleted, then made as a new name of the log in its
  // directory, which then takes the copy's place.
  const std::string old_log = OldLogPath(s.log_file, s.old_log_name);
  if (files.KindOf(old_log) == NameKind::Directory) {
    f.failed_command = {"    " + Bracketed(old_log) + " is a directory, which the first command cannot",
                        "    delete: a run shows \"Log not trimmed\" and the log stays as it was"};
  } else if (const int e = ErrorOf([&] { files.ProbeWriting(old_log, WriteKind::NewInDirectory); })) {
    f.failed_command = {"    the old log cannot be made there (" + ErrorText(e) + "): a run shows",
                        "    \"Log not trimmed\" and the log stays as it was"};
  } else if (failure) {
    f.failed_command = FailedCommandLines(files, *failure);
  }
}

// A line for the stop that ends the outline, when there is one.
bool Stops(Report& r, Foreseen& foreseen, int number, std::string_view where) {
  if (number == 0) return false;
  r.Line("  then it stops at " + std::string(where) + " with " + ErrorText(number));
  foreseen.stop = number;
  return true;
}

// A bulletin the run writes: the name test and whether the file could be
// written; gives the error a run stops with there, or 0.
int BulletinStep(Report& r, FileSystem& files, const std::string& what, const std::string& name) {
  if (const int e = ErrorOf([&] { CheckFileName(name); })) {
    r.Line("  " + what + ": its name " + Bracketed(name) + " is not a file name");
    return e;
  }
  const int e = ErrorOf([&] { files.ProbeWriting(name, WriteKind::Overwrite); });
  if (e == 0) {
    r.Line("  " + what + ": written to " + Bracketed(name));
  } else if (e == error::PathNotFound) {
    r.Line("  " + what + ": " + Bracketed(name) + " cannot be made");
    NotFoundHints(r, files, LogDirectory(name).empty() ? name : LogDirectory(name), e);
  } else if (files.KindOf(name) == NameKind::Directory) {
    r.Line("  " + what + ": " + Bracketed(name) + " is a directory");
  } else {
    r.Line("  " + what + ": " + Bracketed(name) + " may not be written by this user");
  }
  return e;
}

// What a run does, step by step, up to the first step it stops at.
void Outline(Report& r, ProgramState& state, const Findings& f, Foreseen& foreseen) {
  const Settings& s = state.settings;
  r.Line();
  r.Line("What a run does");
  switch (f.colours) {
    case ColourSource::ColourFile:
      if (f.colour_file_missing) {
        r.Line("  colours: the built-in defaults, since the colour file does not exist");
      } else if (f.colour_stop == 0) {
        r.Line("  colours: from the colour file " + Bracketed(s.colour_file));
      }
      break;
    case ColourSource::DefaultsOnTheSameLine:
      r.Line("  colours: the built-in defaults (use_colour_file begins with B, so no empty");
      r.Line("    line comes before \"Using default colors\")");
      break;
    case ColourSource::Defaults:
      r.Line("  colours: the built-in defaults (use_colour_file does not begin with Y)");
      break;
  }
  if (Stops(r, foreseen, f.colour_stop, "the colour file")) return;
  if (Stops(r, foreseen, f.conference_stop, "the conference list")) return;
  r.Line("  conferences: " + Counted(f.conference_count, "conference", "conferences") +
         " from the conference list");
  if (Stops(r, foreseen, f.log_stop, "the transfer log")) return;
  if (TrimsTheLog(s.keep_days)) {
    r.Line("  log: counted, then trimmed to " + Counted(s.keep_days, "day", "days") +
           "; the copy is made in " + Bracketed(ScratchLogPath(s.log_file)));
    if (f.scratch_stop != 0) {
      r.Line("    " + f.scratch_cause);
      Stops(r, foreseen, f.scratch_stop, "the scratch file");
      return;
    }
    if (f.command_stop != 0) {
      // Told with the stop below.
    } else if (s.old_log_name.empty()) {
      // The rotation's commands name no old log: the rename fails.
      r.Line("    Warning: old_log_name is empty, so the log cannot be renamed to it: a run");
      r.Line("    shows \"Log not trimmed\" and the log stays as it was");
    } else {
      r.Line("    and the previous log is kept as " + Bracketed(OldLogPath(s.log_file, s.old_log_name)));
    }
  } else {
    r.Line("  log: counted, not trimmed (keep_days is " + std::to_string(s.keep_days) +
           "; a number above 0 trims it)");
  }
  if (Stops(r, foreseen, f.log_read_stop, "the transfer log")) return;
  if (f.count_stop != 0) {
    r.Line("    a count or a total goes beyond the 32-bit range");
    Stops(r, foreseen, f.count_stop, "the transfer log");
    return;
  }
  if (f.refusal) {
    r.Line("    but a run refuses to trim it: \"" + NotTrimmedText(UpperCase(s.log_file), *f.refusal) + "\"");
  }
  for (const std::string& line : f.failed_command) r.Line(line);
  if (f.command_stop != 0) {
    const std::string name = f.outside ? Bracketed(f.outside->name) : std::string("[]");
    const std::string why = f.outside && !f.outside->unstartable.empty() ? f.outside->unstartable : "cannot be started";
    r.Line("    but COMSPEC names " + name + ", which " + why + ":");
    r.Line("    a run cannot start the first command: it removes its copy and stops");
    Stops(r, foreseen, f.command_stop, "the trim's first command");
    return;
  }
  if (TrimsTheLog(s.keep_days) && (f.refusal || s.old_log_name.empty() || !f.failed_command.empty())) {
    foreseen.log_not_trimmed = true;
  }
  if (Stops(r, foreseen, f.status_stop, "the status file")) return;
  if (f.last_transfer_stop != 0) {
    r.Line("  last transfer line: " + Counted(Length(f.last_transfer_line), "character", "characters") +
           ", too long to centre in 79 columns:");
    r.Line("    " + Bracketed(f.last_transfer_line));
    r.Line("    (\"Last Successful \", network_name, a blank and characters 25 to 58 of the");
    r.Line("    status file's second field)");
    Stops(r, foreseen, f.last_transfer_stop, "the last transfer line");
    return;
  }
  r.Line("  last transfer line: " + Bracketed(f.last_transfer_line));
  for (const BulletinVersion& v : BulletinVersions) {
    const std::string name = SettingValue(s, v.position);
    const std::string what = v.what;
    if (IsSkippedBulletinName(name)) {
      r.Line("  " + what + ": skipped, its name " + Bracketed(name) + " begins with NUL");
      continue;
    }
    if (Stops(r, foreseen, BulletinStep(r, state.host.files, what, name), what)) return;
  }
}

// A number right-aligned in `width` columns.
std::string Right(std::int64_t n, std::size_t width) {
  const std::string digits = std::to_string(n);
  return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

// Why nothing is counted, found from what the scan met.
std::string NothingCounted(const LogSurvey& v) {
  std::int64_t exchanges = 0;
  std::int64_t counted = 0;
  for (int c = 1; c <= 8; ++c) {
    exchanges += v.exchanges[c];
    counted += v.counted[c];
  }
  std::int64_t unlisted = 0;
  for (const LogSurvey::Unlisted& u : v.unlisted) unlisted += u.records;
  if (v.records == 0) return "  the log holds no record";
  if (v.dated == 0) return "  no record of the log is dated (a \"-\" in character 3)";
  if (v.dated_in_window == 0) return "  no record is dated with a day of the four days";
  if (exchanges == 0) {
    return "  " + Counted(v.dated_in_window, "record is", "records are") +
           " dated with a day of the four days, none with \"Export\" or\n"
           "  \"Import\" in characters 26 to 31: check the log's columns";
  }
  if (counted == 0) return "  no Messages record follows an exchange of the four days";
  if (unlisted == counted) {
    return "  every Messages record of the four days names a conference that is not in\n"
           "  the list (characters 28 to 35): check the log's columns and the list's names";
  }
  return "  the counts of the Messages records (characters 21 to 23) add up to 0";
}

constexpr std::size_t UnlistedShown = 5;

// What the log holds, by the run's own scan.
void LogSummary(Report& r, const Calendar& calendar, const Settings& s, const LogSurvey& v) {
  r.Line();
  r.Line("What the log holds, counted as a run counts it");
  r.Line(std::string(15, ' ') + "exchanges" + std::string(8, ' ') + "messages");
  r.Line("  day          OUT    IN       OUT    IN");
  std::int64_t out_exchanges = 0;
  std::int64_t in_exchanges = 0;
  for (int k = 1; k <= 4; ++k) {
    const int out = 2 * k - 1;
    const int in = 2 * k;
    out_exchanges += v.exchanges[out];
    in_exchanges += v.exchanges[in];
    r.Line("  " + calendar.window[k] + Right(v.exchanges[out], 8) + Right(v.exchanges[in], 6) +
           Right(v.totals.CategoryTotals[out], 10) + Right(v.totals.CategoryTotals[in], 6));
  }
  r.Line("  four days" + Right(out_exchanges, 7) + Right(in_exchanges, 6) + Right(v.totals.grand_out_total, 10) +
         Right(v.totals.grand_in_total, 6));
  r.Line("  " + Counted(v.records, "record", "records") + ": " + Counted(v.dated, "dated", "dated") + ", " +
         Counted(v.messages, "Messages record", "Messages records"));
  if (v.totals.grand_out_total == 0 && v.totals.grand_in_total == 0) {
    r.Line("  Nothing is counted: every count in the bulletins is 0.");
    const std::string why = NothingCounted(v);
    std::size_t start = 0;
    for (std::size_t end; (end = why.find('\n', start)) != std::string::npos; start = end + 1) {
      r.Line(why.substr(start, end - start));
    }
    r.Line(why.substr(start));
  }
  if (!v.unlisted.empty()) {
    r.Line("  Messages records of the four days for conferences not in the list:");
    for (std::size_t i = 0; i < v.unlisted.size() && i < UnlistedShown; ++i) {
      const LogSurvey::Unlisted& u = v.unlisted[i];
      r.Line("    " + Bracketed(u.name) + " " + Counted(u.records, "record", "records") + ", " +
             Counted(u.messages, "message", "messages"));
    }
    if (v.unlisted.size() > UnlistedShown) {
      r.Line("    and " + Counted(static_cast<std::int64_t>(v.unlisted.size() - UnlistedShown), "other name",
                                  "other names"));
    }
  }
  if (!TrimsTheLog(s.keep_days)) return;
  const std::string cutoff = PackedToDateText(DayNumberToPacked(calendar.cutoff_day));
  if (v.kept == 0) {
    r.Line("  a trim keeps none of the " + Counted(v.records, "record", "records") + ": none is dated " + cutoff +
           " or later");
  } else {
    r.Line("  a trim keeps " + std::to_string(v.kept) + " of the " + Counted(v.records, "record", "records") +
           " (" + std::to_string(v.kept * 100 / v.records) + "%): from the first of " + cutoff +
           " or later");
  }
  if (v.drops_kept_lines) {
    r.Line("  the bytes a trim leaves out hold lines of the kept days (LF line ends, a double");
    r.Line("  quote never closed, or a byte 26 before them)");
  }
}

// The files, the outline, the log and the warnings, once the settings
// have been read.
void RunSections(Report& r, ProgramState& state, Foreseen& foreseen) {
  Findings findings = FileEntries(r, state);
  if (findings.colour_stop == 0 && findings.conference_stop == 0 && findings.log_stop == 0) {
    LogStep(state, findings);
  }
  Outline(r, state, findings, foreseen);
  if (findings.survey) LogSummary(r, state.calendar, state.settings, *findings.survey);
  SameFileWarnings(r, state.host.files, NamedFiles(state.settings));
}

void OutcomeLines(Report& r, const Foreseen& foreseen) {
  r.Line();
  switch (foreseen.Outcome()) {
    case RunOutcome::Complete:
      r.Line("Outcome: a complete run. --check exits with 0.");
      return;
    case RunOutcome::Stopped:
      r.Line("Outcome: the run stops with " + ErrorText(foreseen.stop) + ".");
      break;
    case RunOutcome::LogNotTrimmed:
      r.Line("Outcome: the run ends with the log not trimmed.");
      break;
  }
  r.Line("--check exits with 1, as a run with --exit-code would.");
}

}  // namespace

RunOutcome CheckSettings(Host& host) {
  // The phases the report runs write their console lines to a console of
  // their own.
  NullConsole dropped;
  Host quiet{dropped, host.files, host.clock, host.commands, host.run_lock, host.cores};
  ProgramState state(quiet);
  Report r;
  r.Line(std::string("XFERSUM v") + ProgramVersion +
         " settings check. Values stand between brackets exactly as a");
  r.Line("run reads them; control bytes are shown as ^ and a letter (a tab as ^I).");
  r.Line();

  const FieldCount settings_count = CountFields(state, SettingsFileName, KeepDaysPosition, Capture::Fields);
  const SettingsRead settings_read = SettingsSection(r, state, settings_count);

  r.Line();
  r.Line("Files a run reads");
  FileEntry(r, state, "settings file", SettingsFileName, settings_count, SettingCount);
  SettingsFileNotes(r, settings_count, settings_read);
  Foreseen foreseen;
  if (settings_read.complete) {
    RunSections(r, state, foreseen);
  } else {
    foreseen.stop = settings_read.stop;
    if (settings_count.open_error == 0) {
      r.Line();
      r.Line("A run stops at the settings, so nothing more is checked.");
    }
  }
  OutcomeLines(r, foreseen);
  host.console.Write(r.text());
  host.console.Flush();
  return foreseen.Outcome();
}

}  // namespace xfersum
