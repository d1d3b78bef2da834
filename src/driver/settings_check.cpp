// The settings report. The settings come from the settings phase itself,
// and every file is counted with the field reader, so the report shows what
// a run would see, not what the file looks like in an editor. Files are
// opened for reading only.
#include "driver/settings_check.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin_common.h"
#include "driver/command_line.h"
#include "driver/program_state.h"
#include "driver/settings.h"
#include "log/conference_table.h"
#include "log/log_trimming.h"
#include "text/channels.h"
#include "base/run_error.h"
#include "text/text_functions.h"

namespace xfersum {
namespace {

constexpr int CheckChannel = 1;
constexpr int SettingCount = 16;
constexpr int KeepDaysPosition = 13;
constexpr int ColourFieldCount = 64;  // two words for each of the 32 slots
constexpr int HeaderFieldCount = 9;   // of the conference list
constexpr int StatusFieldCount = 2;   // the status file's second field is used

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
};

FieldCount CountFields(ProgramState& state, const std::string& name, int integer_position = 0) {
  FieldCount count;
  FieldReader& in = state.reader;
  try {
    in.OpenForReading(name, CheckChannel);
  } catch (const RunError& e) {
    count.open_error = e.number();
    return count;
  }
  try {
    while (!in.AtEnd(CheckChannel)) {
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

// The first lines of a file's entry: its role and name, then whether it
// opens, its fields and its line ends. `needed` is how many fields a run
// reads (0: all of them), which decides whether a read error matters.
void FileEntry(Report& r, ProgramState& state, std::string_view role, const std::string& name,
               const FieldCount& count, std::int64_t needed) {
  r.Line("  " + std::string(role) + " " + Bracketed(name));
  if (count.open_error == error::FileNotFound) {
    r.Line("    does not exist");
    return;
  }
  if (count.open_error != 0) {
    r.Line("    cannot be opened: " + ErrorText(count.open_error));
    return;
  }
  const std::string fields = count.fields == 0 && count.read_error == 0
                                 ? "empty"
                                 : Counted(count.fields, "field", "fields");
  const LineEndText ends = DescribeLineEnds(ScanLineEnds(state.host.files, name));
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
};

// Only a field that begins with a double quote keeps a line end: it takes
// in the lines after it up to the closing quote.
bool HoldsLineEnd(std::string_view value) {
  return value.find_first_of("\r\n") != std::string_view::npos;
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
    } else if (position == read + 1) {
      line += "-- a run stops here: " + ErrorText(stop_number);
    } else {
      line += "-- not read";
    }
    r.Line(line);
  }
  if (stop_number != 0 && read == SettingCount) {
    std::string line = "  A run stops after reading them: " + ErrorText(stop_number);
    if (stop_number == error::IllegalFunctionCall) {
      const bool title = Length(state.settings.title) >= 80;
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

enum class Colours { FromFile, Defaults, DefaultsNoEmptyLine };

Colours ColourChoice(const Settings& s) {
  const std::string letter = LeftPart(UpperCase(s.use_colour_file), 1);
  if (letter == "Y") return Colours::FromFile;
  if (letter == "B") return Colours::DefaultsNoEmptyLine;
  return Colours::Defaults;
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

// Names are compared with a backslash and a slash taken as the same
// directory separator, as the file layer takes them.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool separators = (a[i] == '\\' || a[i] == '/') && (b[i] == '\\' || b[i] == '/');
    if (a[i] != b[i] && !separators) return false;
  }
  return true;
}

bool SameFile(FileSystem& files, const std::string& a, const std::string& b) {
  if (SameName(a, b)) return true;
  const std::optional<FileIdentity> first = files.IdentityOf(a);
  const std::optional<FileIdentity> second = files.IdentityOf(b);
  return first && second && *first == *second;
}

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
      if (a.name.empty() || b.name.empty() || !SameFile(files, a.name, b.name)) continue;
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

// What the entries of the files found, for the outline of the run: the
// error a run stops with at each file, or 0.
struct Findings {
  Colours colours = Colours::Defaults;
  bool colour_file_missing = false;
  int colour_stop = 0;
  int conference_stop = 0;
  std::int64_t conference_count = 0;
  int log_stop = 0;
  int status_stop = 0;
};

// The entries of the files a run reads after the settings, in the order it
// reads them; each ends with what a run makes of the file.
Findings FileEntries(Report& r, ProgramState& state) {
  const Settings& s = state.settings;
  Findings f;
  f.colours = ColourChoice(s);
  if (f.colours == Colours::FromFile) {
    const FieldCount count = CountFields(state, s.colour_file);
    FileEntry(r, state, "colour file", s.colour_file, count, ColourFieldCount);
    if (count.open_error == error::FileNotFound) {
      f.colour_file_missing = true;
      r.Line("    a run shows \"" + s.colour_file +
             " file not found\" and uses the default colours");
    } else {
      OpenStopLine(r, count);
      f.colour_stop = ReadStop(count, ColourFieldCount);
      if (f.colour_stop == 0 && count.fields < ColourFieldCount) {
        f.colour_stop = error::InputPastEndOfFile;
        r.Line("    a run reads 64, two words for each of the 32 colours: it stops with " +
               ErrorText(f.colour_stop));
      } else if (count.open_error == 0 && count.fields > ColourFieldCount) {
        r.Line("    a run reads the first 64, two words for each of the 32 colours");
      }
    }
  } else {
    r.Line("  colour file " + Bracketed(s.colour_file));
    r.Line("    not read: use_colour_file does not begin with Y");
  }

  const FieldCount conferences = CountFields(state, s.conference_file);
  FileEntry(r, state, "conference list", s.conference_file, conferences, 0);
  OpenStopLine(r, conferences);
  f.conference_stop = ReadStop(conferences, 0);
  f.conference_count = conferences.fields - HeaderFieldCount;
  if (f.conference_stop == 0) {
    if (f.conference_count < 0) {
      f.conference_stop = error::SubscriptOutOfRange;
      r.Line("    fewer than the 9 header fields: a run stops with " +
             ErrorText(f.conference_stop));
    } else if (f.conference_count > MaxConferences) {
      f.conference_stop = error::SubscriptOutOfRange;
      r.Line("    more than " + std::to_string(MaxConferences) + " conferences: a run stops with " +
             ErrorText(f.conference_stop));
    } else {
      r.Line("    the 9 header fields and " +
             Counted(f.conference_count, "conference", "conferences"));
      if (f.conference_count > 0 && conferences.last_empty) {
        r.Line("    the last field is empty (an empty last line?): a run shows it as a conference");
        r.Line("    without a name");
      }
    }
  }

  const FieldCount log = CountFields(state, s.log_file);
  FileEntry(r, state, "transfer log", s.log_file, log, 0);
  OpenStopLine(r, log);
  f.log_stop = ReadStop(log, 0);

  const FieldCount status = CountFields(state, s.status_file);
  FileEntry(r, state, "status file", s.status_file, status, StatusFieldCount);
  OpenStopLine(r, status);
  f.status_stop = ReadStop(status, StatusFieldCount);
  if (f.status_stop == 0 && status.fields < StatusFieldCount) {
    f.status_stop = error::InputPastEndOfFile;
    r.Line("    a run reads the second field: it stops with " + ErrorText(f.status_stop));
  }
  return f;
}

bool Trimming(const Settings& s) { return s.keep_days > 0; }
std::string ScratchName(const Settings& s) {
  return LogDirectory(s.log_file) + std::string(ScratchLogName);
}
std::string OldLogName(const Settings& s) { return LogDirectory(s.log_file) + s.old_log_name; }

// A line for the stop that ends the outline, when there is one.
bool Stops(Report& r, int number, std::string_view where) {
  if (number == 0) return false;
  r.Line("  then it stops at " + std::string(where) + " with " + ErrorText(number));
  return true;
}

// What a run does, step by step, up to the first file it stops at.
void Outline(Report& r, const Settings& s, const Findings& f) {
  r.Line();
  r.Line("What a run does");
  switch (f.colours) {
    case Colours::FromFile:
      if (f.colour_file_missing) {
        r.Line("  colours: the built-in defaults, since the colour file does not exist");
      } else if (f.colour_stop == 0) {
        r.Line("  colours: from the colour file " + Bracketed(s.colour_file));
      }
      break;
    case Colours::DefaultsNoEmptyLine:
      r.Line("  colours: the built-in defaults (use_colour_file begins with B, so no empty");
      r.Line("    line comes before \"Using default colors\")");
      break;
    case Colours::Defaults:
      r.Line("  colours: the built-in defaults (use_colour_file does not begin with Y)");
      break;
  }
  if (Stops(r, f.colour_stop, "the colour file")) return;
  if (Stops(r, f.conference_stop, "the conference list")) return;
  r.Line("  conferences: " + Counted(f.conference_count, "conference", "conferences") +
         " from the conference list");
  if (Stops(r, f.log_stop, "the transfer log")) return;
  if (Trimming(s)) {
    r.Line("  log: counted, then trimmed to " + Counted(s.keep_days, "day", "days") +
           "; the copy is made in " + Bracketed(ScratchName(s)));
    if (s.old_log_name.empty()) {
      // The rotation's commands name no old log: the rename fails.
      r.Line("    Warning: old_log_name is empty, so the log cannot be renamed to it: a run");
      r.Line("    shows \"Log not trimmed\" and the log stays as it was");
    } else {
      r.Line("    and the previous log is kept as " + Bracketed(OldLogName(s)));
    }
  } else {
    r.Line("  log: counted, not trimmed (keep_days is " + std::to_string(s.keep_days) +
           "; a number above 0 trims it)");
  }
  if (Stops(r, f.status_stop, "the status file")) return;
  for (const BulletinVersion& v : BulletinVersions) {
    const std::string name = SettingValue(s, v.position);
    const std::string what = v.what;
    if (IsSkippedBulletinName(name)) {
      r.Line("  " + what + ": skipped, its name " + Bracketed(name) + " begins with NUL");
      continue;
    }
    try {
      CheckFileName(name);
    } catch (const RunError& e) {
      r.Line("  " + what + ": its name " + Bracketed(name) + " is not a file name");
      Stops(r, e.number(), what);
      return;
    }
    r.Line("  " + what + ": written to " + Bracketed(name));
  }
}

// Every file a run opens, in the order it first opens them.
std::vector<NamedFile> NamedFiles(const Settings& s) {
  using Use = NamedFile::Use;
  std::vector<NamedFile> named;
  named.push_back({"the settings file", "", SettingsFileName, Use::Read});
  if (ColourChoice(s) == Colours::FromFile) {
    named.push_back({"the colour file", SettingLabel(16), s.colour_file, Use::Read});
  }
  named.push_back({"the conference list", SettingLabel(5), s.conference_file, Use::Read});
  named.push_back({"the transfer log", SettingLabel(6), s.log_file, Use::Read, true});
  if (Trimming(s)) {
    named.push_back({"the scratch file", "", ScratchName(s), Use::Scratch});
    named.push_back(
        {"the old log", SettingLabel(14) + " in the log's directory", OldLogName(s), Use::OldLog});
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

// The files, the outline and the warnings, once the settings have been read.
void RunSections(Report& r, ProgramState& state) {
  const Findings findings = FileEntries(r, state);
  Outline(r, state.settings, findings);
  SameFileWarnings(r, state.host.files, NamedFiles(state.settings));
}

}  // namespace

void CheckSettings(Host& host) {
  ProgramState state(host);
  Report r;
  r.Line(std::string("XFERSUM v") + ProgramVersion +
         " settings check. Values stand between brackets exactly as a");
  r.Line("run reads them; control bytes are shown as ^ and a letter (a tab as ^I).");
  r.Line();

  const FieldCount settings_count = CountFields(state, SettingsFileName, KeepDaysPosition);
  const SettingsRead settings_read = SettingsSection(r, state, settings_count);

  r.Line();
  r.Line("Files a run reads");
  FileEntry(r, state, "settings file", SettingsFileName, settings_count, SettingCount);
  SettingsFileNotes(r, settings_count, settings_read);
  if (settings_read.complete) {
    RunSections(r, state);
  } else if (settings_count.open_error == 0) {
    r.Line();
    r.Line("A run stops at the settings, so nothing more is checked.");
  }
  host.console.Write(r.text());
  host.console.Flush();
}

}  // namespace xfersum
