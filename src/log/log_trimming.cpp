// Log trimming: the scratch copy made during the scan, and the rotation.
#include "log/log_trimming.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/run_error.h"
#include "log/transfer_log_scanner.h"
#include "text/byte_search.h"
#include "text/text_functions.h"

namespace xfersum {
namespace {

constexpr int LogChannel = 1;
constexpr int ScratchChannel = 2;

// A read that ended by consuming a line end: CR LF, or a lone CR; the next
// record then begins a line. (Asked of every record, so the bytes are
// looked at directly.)
bool EndsInCrLf(std::string_view raw) {
  return raw.size() >= 2 && raw[raw.size() - 2] == '\r' && raw.back() == '\n';
}
bool EndsLine(std::string_view raw) { return (!raw.empty() && raw.back() == '\r') || EndsInCrLf(raw); }

// A record of the usual form: it begins a line and its bytes are only
// blanks and tabs, the record itself (unquoted), blanks and the line end
// (CR LF, a lone CR, or the end of the data). Such a record is copied as
// its indentation, the record and CR LF; the bytes the reader dropped
// around it are only the blanks and tabs the indentation stands for. A
// record of any other form (after or before a comma, quoted, holding a NUL
// or a line feed of its own) would lose bytes that way.
bool IsUsualLine(const LogRecord& record, bool at_line_start) {
  if (!at_line_start) return false;
  if (record.field.starts_with('"')) return false;
  std::string_view rest = record.raw;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  if (!rest.starts_with(record.field)) return false;
  rest.remove_prefix(record.field.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return rest.empty() || rest == "\r" || rest == "\r\n";
}

// A line that stands in the log as the copy writes it: its indentation in
// blanks, the record, CR LF.
bool StandsIndented(std::string_view field, std::string_view raw, std::size_t indentation) {
  return raw.size() == indentation + field.size() + 2 && EndsInCrLf(raw) &&
         LeadingBlanks(raw.substr(0, indentation)) == indentation && raw.substr(indentation, field.size()) == field;
}

// Calls `take` with the bytes of the log from `begin`, a piece at a time,
// `size` of them or up to the log's end; gives the offset reached.
template <typename Take>
std::uint64_t ReadBack(InputFile& log, std::uint64_t begin, std::uint64_t size, Take take) {
  std::string piece(1 << 16, '\0');
  std::uint64_t at = begin;
  while (at - begin < size) {
    const std::uint64_t want = std::min<std::uint64_t>(piece.size(), size - (at - begin));
    const std::size_t got = log.ReadAt(piece.data(), static_cast<std::size_t>(want), at);
    if (got == 0) break;
    take(std::string_view(piece.data(), got));
    at += got;
  }
  return at;
}
InputFile& LogFile(const LogTrimming& state) { return state.channels.Reading(LogChannel).File(); }
constexpr std::uint64_t ToTheEnd = static_cast<std::uint64_t>(-1);

// The last bytes (at most two) of a record too long to hold, read back
// from the log, to tell how it ended.
std::string RecordEnd(const LogTrimming& state, const LogRecord& record) {
  std::string end;
  const std::uint64_t from = record.size < 2 ? record.begin : record.begin + record.size - 2;
  ReadBack(LogFile(state), from, record.begin + record.size - from, [&](std::string_view bytes) { end.append(bytes); });
  return end;
}

// The line end of the copy's last line, held back while the log may go on
// with it: written as it would be (`continued` false), or, when the log
// has gone on, what the log holds between the copy's bytes and the bytes
// it gained.
void SettlePendingLineEnd(const LogTrimming& state, bool continued) {
  LogCopy& copy = state.copy;
  if (copy.pending_end.empty()) return;
  state.channels.Write(ScratchChannel, continued ? copy.pending_continuation : copy.pending_end);
  copy.pending_end.clear();
}

// The log's bytes from `begin`, `size` of them or up to its end, into the
// copy as they stand; gives the offset reached.
std::uint64_t CopyLogBytes(const LogTrimming& state, std::uint64_t begin, std::uint64_t size) {
  return ReadBack(LogFile(state), begin, size,
                  [&](std::string_view bytes) { state.channels.Write(ScratchChannel, bytes); });
}

void CopyRecord(const LogTrimming& state, const LogRecord& record) {
  // A line end held back is written once anything follows it.
  SettlePendingLineEnd(state, false);
  if (!record.complete) {
    // Too long to hold (a run of NUL bytes): as it stands, from the log.
    CopyLogBytes(state, record.begin, record.size);
    return;
  }
  const auto indentation = static_cast<std::size_t>(Indentation(record.field));
  if (StandsIndented(record.field, record.raw, indentation)) {
    // As it was read: what the two items of a usual line write.
    state.channels.Write(ScratchChannel, record.raw);
    return;
  }
  FormattedWriter& out = state.writer;
  out.BeginStatement(ScratchChannel);
  if (IsUsualLine(record, state.copy.at_line_start)) {
    // Two items rather than one joined text: a record of the longest field
    // length still fits, and a file line is never broken between items.
    out.PutText(Spaces(static_cast<std::int64_t>(indentation)), ItemEnd::KeepLine);
    if (EndsInCrLf(record.raw)) {
      out.PutText(record.field, ItemEnd::EndLine);
      return;
    }
    out.PutText(record.field, ItemEnd::KeepLine);
    out.EndStatement();
    LogCopy& copy = state.copy;
    if (!EndsLine(record.raw)) {
      // The last line of the data, without a line end: the mailer may be
      // writing it still. Its CR LF waits; were the line to go on, the
      // blanks the reader dropped at its end come first.
      const std::size_t lead = record.raw.find_first_not_of(" \t");
      copy.pending_end = "\r\n";
      copy.pending_continuation = std::string(record.raw.substr(lead + record.field.size()));
    } else {
      // A lone CR: the LF of the copy's CR LF waits, in case it is the
      // last line and the mailer's next byte is that LF.
      state.channels.Write(ScratchChannel, "\r");
      copy.pending_end = "\n";
      copy.pending_continuation.clear();
    }
  } else {
    out.PutText(record.raw, ItemEnd::KeepLine);
    out.EndStatement();
  }
}

// Lines of the log that begin inside bytes the copy leaves out: any that,
// after blanks and tabs, is a dated record of the kept days would be lost
// with them. A line begins after a CR or an LF (and the caller says whether
// the first byte fed begins one); its head is the first eight bytes after
// the blanks and tabs, cut at the line's end.
class LeftOutLines {
 public:
  LeftOutLines(const Calendar& calendar, bool at_line_start)
      : calendar_(calendar), state_(at_line_start ? Lead : Body) {}
  void Feed(std::string_view bytes) {
    for (const char c : bytes) {
      if (c == '\r' || c == '\n') {
        Judge();
        state_ = Lead;
        continue;
      }
      if (state_ == Lead) {
        if (c == ' ' || c == '\t') continue;
        state_ = Head;
      }
      if (state_ == Head) {
        head_.push_back(c);
        if (head_.size() == 8) {
          Judge();
          state_ = Body;
        }
      }
    }
  }
  // The bytes end; a line cut there is judged by what it holds.
  bool Found() {
    Judge();
    return found_;
  }

 private:
  enum State { Lead, Head, Body };
  void Judge() {
    if (state_ == Head && IsDatedRecord(head_) && StartsTheCopy(head_, calendar_)) found_ = true;
    head_.clear();
  }
  const Calendar& calendar_;
  State state_;
  std::string head_;
  bool found_ = false;
};

void ReportNotTrimmed(const LogTrimming& state, const std::string& what, const std::string& reason) {
  state.log_not_trimmed = true;
  // Plain concatenation: the line names a command of any length.
  state.writer.ConsoleLineEnd();
  state.writer.ConsoleText(NotTrimmedText(what, reason), ItemEnd::EndLine);
}

// What the "Log not trimmed" line names for a failed command: the log, for
// a failure about it, else the command.
std::string FailedCommandShown(const Settings& settings, const RotationCommand& command,
                               const CommandOutcome& outcome) {
  return outcome.about_log ? UpperCase(settings.log_file) : command.text;
}

// The scratch log, closed, goes; but only while its name still holds the
// run's own file.
void RemoveScratchLog(const LogTrimming& state) {
  LogCopy& copy = state.copy;
  if (!copy.scratch_open) return;
  copy.scratch_open = false;
  state.channels.Discard(ScratchChannel);
  FileSystem& files = state.files;
  if (files.IdentityOf(copy.scratch_name) == copy.scratch) files.Remove(copy.scratch_name);
}

// Appends to the scratch log what the log gained since `carried_to`; the
// scratch log takes the bytes at its end, wherever it stands by then.
// A last line without a line end stays open to what the log gains until
// the last carry (`Carry::Last`), after the swap: the mailer may end it on
// a descriptor it holds.
enum class Carry { BeforeTheSwap, Last };
void CarryGrowth(const LogTrimming& state, Carry carry) {
  LogCopy& copy = state.copy;
  bool gained = false;
  copy.carried_to = ReadBack(LogFile(state), copy.carried_to, ToTheEnd, [&](std::string_view bytes) {
    if (!gained) SettlePendingLineEnd(state, true);
    gained = true;
    state.channels.Write(ScratchChannel, bytes);
  });
  if (carry == Carry::Last) SettlePendingLineEnd(state, false);
}

// After an outside interpreter's last command: the log's name must hold
// the copy and the old name the previous log. Gives whether it does; where
// it does not, what the commands left half done is put back, so that the
// log's name holds the previous log (a file that has come to stand under
// the log's name meanwhile is appended to it first).
bool CheckOutsideOutcome(const LogTrimming& state) {
  FileSystem& files = state.files;
  const LogCopy& copy = state.copy;
  const std::string& log_file = state.settings.log_file;
  const std::string old_log = OldLogPath(log_file, state.settings.old_log_name);
  const std::optional<FileIdentity> at_log = files.IdentityOf(log_file);
  const std::optional<FileIdentity> at_old = files.IdentityOf(old_log);
  if (at_log == copy.scratch && at_old == copy.log) return true;
  if (at_log != copy.log && at_old == copy.log) {
    try {
      if (at_log && *at_log != copy.scratch) {
        // The mailer's new log: its records go behind the previous log's.
        const std::unique_ptr<InputFile> fresh = files.OpenForReading(log_file);
        const std::unique_ptr<OutputFile> previous = files.OpenForAppending(old_log);
        ReadBack(*fresh, 0, ToTheEnd, [&](std::string_view bytes) { previous->Write(bytes.data(), bytes.size()); });
        previous->Sync();
        previous->Close();
      }
      files.Rename(old_log, log_file);
    } catch (const RunError&) {
      // What could not be put back stays where the commands left it: the
      // previous log under the old name.
    }
  }
  return false;
}

// Whether the record holds "sent to" or "requested from". Every record is
// asked, so the search does not start at each "s" or "r" (of which a
// Messages record has several) but at each "o": both texts end in a word
// with one, and few log lines hold another.
bool HoldsSentOrRequested(std::string_view record) {
  constexpr std::string_view SentTo = "sent to";            // the "o" at 6
  constexpr std::string_view RequestedFrom = "requested from";  // the "o" at 12
  for (std::size_t at = FindByte(record, 'o'); at < record.size();
       at += 1 + FindByte(record.substr(at + 1), 'o')) {
    if (at >= 6 && record.substr(at - 6, SentTo.size()) == SentTo) return true;
    if (at >= 12 && record.substr(at - 12, RequestedFrom.size()) == RequestedFrom) return true;
  }
  return false;
}

}  // namespace

std::string LogDirectory(std::string_view log_file) {
  const std::size_t last = log_file.find_last_of("\\/");
  if (last == std::string_view::npos) return {};
  return std::string(log_file.substr(0, last + 1));
}

std::string ScratchLogPath(std::string_view log_file) {
  return LogDirectory(log_file) + "SCRATCH.LOG";
}

std::string OldLogPath(std::string_view log_file, std::string_view old_log_name) {
  return LogDirectory(log_file) + std::string(old_log_name);
}

NameKind CheckScratchName(FileSystem& files, const std::string& scratch_name, const std::string& log_file) {
  CheckFileName(scratch_name);
  if (files.SameFile(scratch_name, log_file)) throw RunError(error::FileAlreadyOpen);
  const NameKind kind = files.KindOf(scratch_name);
  if (kind == NameKind::Directory) throw RunError(error::PathFileAccessError);
  return kind;
}

bool StartsTheCopy(std::string_view record, const Calendar& calendar) {
  return PackedToDayNumber(DateTextToPacked(record.substr(0, 8))) >= calendar.cutoff_day;
}

std::optional<std::string> RotationRefusal(const Settings& settings, FileSystem& files, bool drops_kept_lines) {
  // A swap would put a file in the link's place while the mailer goes on
  // writing its target.
  if (files.KindOf(settings.log_file) == NameKind::Link) return std::string("the log is a link");
  const std::string old_log = OldLogPath(settings.log_file, settings.old_log_name);
  // A second name of the log is no loss when the first command removes it:
  // a run killed after giving the log the old name leaves one behind.
  if (files.SameEntry(old_log, settings.log_file)) return std::string("the old log would be the log itself");
  if (files.SameFile(old_log, ScratchLogPath(settings.log_file))) {
    return std::string("the old log would be the scratch file");
  }
  // Every other file the run reads or writes, which the first command
  // would delete.
  std::vector<std::string> others = {SettingsFileName, settings.conference_file, settings.status_file};
  if (ColourSourceOf(settings.use_colour_file) == ColourSource::ColourFile) others.push_back(settings.colour_file);
  for (const std::string* bulletin :
       {&settings.summary_ansi_file, &settings.summary_ascii_file, &settings.last_ansi_file,
        &settings.last_ascii_file, &settings.graph_ansi_file, &settings.graph_ascii_file}) {
    if (!IsSkippedBulletinName(*bulletin)) others.push_back(*bulletin);
  }
  for (const std::string& name : others) {
    if (!name.empty() && files.SameFile(old_log, name)) return "the old log would be the file " + UpperCase(name);
  }
  if (drops_kept_lines) return std::string("the copy would drop lines of the kept days");
  return std::nullopt;
}

bool HidesKeptLines(const LogRecord& record, const Calendar& calendar, InputFile* log) {
  LeftOutLines lines(calendar, false);
  if (record.complete) {
    // Only bytes that hold a CR or an LF before their end (a log of LF
    // line ends, a quote never closed) can hide lines of their own.
    std::string_view inside = record.raw;
    if (inside.ends_with("\r\n")) {
      inside.remove_suffix(2);
    } else if (inside.ends_with('\r') || inside.ends_with(',')) {
      inside.remove_suffix(1);
    }
    if (inside.find_first_of("\r\n") == std::string_view::npos) return false;
    lines.Feed(record.raw);
  } else {
    ReadBack(*log, record.begin, record.size, [&](std::string_view bytes) { lines.Feed(bytes); });
  }
  return lines.Found();
}

std::uint64_t ReadLeftOutTail(InputFile& log, std::uint64_t mark, const Calendar& calendar, bool& hides_kept_lines) {
  LeftOutLines lines(calendar, true);
  bool first = true;
  const std::uint64_t end = ReadBack(log, mark, ToTheEnd, [&](std::string_view bytes) {
    lines.Feed(bytes.substr(first ? 1 : 0));  // behind the byte 26
    first = false;
  });
  if (lines.Found()) hides_kept_lines = true;
  return end;
}

std::vector<RotationCommand> RotationCommands(std::string_view log_file,
                                              std::string_view old_log_name) {
  const std::string base(log_file.substr(LogDirectory(log_file).size()));
  const std::string old(old_log_name);
  const std::string old_path = OldLogPath(log_file, old_log_name);
  const std::string log(log_file);
  const std::string scratch = ScratchLogPath(log_file);
  using Action = RotationCommand::Action;
  return {
      {"IF EXIST " + old_path + "  DEL " + old_path + ">NUL", Action::DeleteIfExists, old_path, "", "", {}},
      {"REN " + log + " " + old + ">NUL", Action::GiveOldName, log, old_path, "", {}},
      {"REN " + scratch + " " + base + ">NUL", Action::SwapIntoPlace, scratch, log, old_path, {}},
  };
}

std::string NotTrimmedText(std::string_view what, std::string_view reason) {
  return "Log not trimmed: " + std::string(what) + " -- " + std::string(reason);
}

std::optional<ForeseenFailure> ForeseeRotation(const Settings& settings, CommandInterpreter& commands) {
  for (const RotationCommand& command : RotationCommands(settings.log_file, settings.old_log_name)) {
    const CommandOutcome outcome = commands.Foresee(command);
    if (!outcome.done) {
      return ForeseenFailure{command, FailedCommandShown(settings, command, outcome), outcome.reason};
    }
  }
  return std::nullopt;
}

std::int64_t Indentation(std::string_view record) {
  return HoldsSentOrRequested(record) ? 7 : IndentationWithoutO(record);
}

bool CopiedAsRead(std::string_view field, std::string_view raw) {
  return StandsIndented(field, raw, static_cast<std::size_t>(Indentation(field)));
}

void TakeBlockCopy(const LogTrimming& state, std::string_view lines) {
  if (state.copying) {
    SettlePendingLineEnd(state, false);
    state.channels.Write(ScratchChannel, lines);
  }
  state.copy.at_line_start = true;
}

void OpenScratchLog(const LogTrimming& state) {
  LogCopy& copy = state.copy;
  copy = LogCopy{};
  copy.scratch_name = ScratchLogPath(state.settings.log_file);
  FileSystem& files = state.files;
  if (CheckScratchName(files, copy.scratch_name, state.settings.log_file) != NameKind::Missing) {
    // A file or a link left there (by a run that was killed, or put
    // there): the scratch log is the run's own, never something reached
    // through that name.
    files.Remove(copy.scratch_name);
  }
  state.channels.OpenForWriting(copy.scratch_name, ScratchChannel, Channels::WriteMode::CreateNew);
  copy.scratch = state.channels.Identity(ScratchChannel);
  copy.scratch_open = true;
}

// Every record passes here, copied or left out, so the line-start state
// follows the whole log.
void CopyRecordStep(const LogTrimming& state, const LogRecord& record) {
  LogCopy& copy = state.copy;
  if (!state.copying && IsDatedRecord(record.field) && StartsTheCopy(record.field, state.calendar)) {
    state.copying = true;
  }
  if (state.copying) {
    CopyRecord(state, record);
  } else if (!copy.drops_kept_lines) {
    copy.drops_kept_lines = HidesKeptLines(record, state.calendar, record.complete ? nullptr : &LogFile(state));
  }
  copy.at_line_start = EndsLine(record.complete ? record.raw : RecordEnd(state, record));
}

void EndOfLogCopy(const LogTrimming& state) {
  ByteSource& log = state.channels.Reading(LogChannel);
  LogCopy& copy = state.copy;
  copy.log = state.channels.Identity(LogChannel);
  copy.carried_to = log.Offset();
  if (!log.EndedAtMark()) return;
  // The byte 26 that ended the data, and the bytes behind it: copied as
  // they stand, or, before the copy began, left out with the lines they
  // hold (the first begins right after the byte 26).
  if (state.copying) {
    SettlePendingLineEnd(state, false);
    copy.carried_to = CopyLogBytes(state, copy.carried_to, ToTheEnd);
  } else {
    copy.carried_to = ReadLeftOutTail(log.File(), copy.carried_to, state.calendar, copy.drops_kept_lines);
  }
}

void RotateLog(const LogTrimming& state) {
  const Settings& settings = state.settings;
  LogCopy& copy = state.copy;
  if (const std::optional<std::string> reason = RotationRefusal(settings, state.files, copy.drops_kept_lines)) {
    RemoveScratchLog(state);
    state.channels.CloseChannel(LogChannel);
    ReportNotTrimmed(state, UpperCase(settings.log_file), *reason);
    return;
  }

  // What the log gained while the run scanned it goes into the copy, and
  // the copy reaches the disk before any command touches the log: after a
  // power failure the scratch log holds every kept record.
  CarryGrowth(state, Carry::BeforeTheSwap);
  state.channels.Sync(ScratchChannel);

  // What the console shows so far comes before anything an outside
  // interpreter writes.
  state.console.Flush();
  CommandInterpreter& commands = state.commands;
  const bool built_in = commands.BuiltIn();
  std::optional<std::pair<std::string, CommandOutcome>> failed;
  std::vector<RotationCommand> rotation = RotationCommands(settings.log_file, settings.old_log_name);
  rotation.back().previous = copy.log;
  for (const RotationCommand& command : rotation) {
    CommandOutcome outcome;
    try {
      outcome = commands.Run(command);
    } catch (const RunError&) {
      // An outside interpreter that cannot be started stops the run, but
      // not before what the commands before left half done is put back.
      if (!built_in) CheckOutsideOutcome(state);
      RemoveScratchLog(state);
      throw;
    }
    if (!outcome.done) {
      failed.emplace(FailedCommandShown(settings, command, outcome), std::move(outcome));
      break;
    }
  }
  // The built-in steps leave no rotation half done; an outside
  // interpreter's outcome is looked at whatever it reported.
  const bool rotated = built_in ? !failed : CheckOutsideOutcome(state);
  if (rotated) {
    // What the previous log gained up to now, on a descriptor the mailer
    // held across the swap, continues the new log.
    CarryGrowth(state, Carry::Last);
    state.channels.Sync(ScratchChannel);
    copy.scratch_open = false;
    state.channels.CloseChannel(ScratchChannel);
  } else {
    RemoveScratchLog(state);
  }
  state.channels.CloseChannel(LogChannel);
  if (failed) {
    ReportNotTrimmed(state, failed->first, failed->second.reason);
    return;
  }
  if (!rotated) {
    ReportNotTrimmed(state, UpperCase(settings.log_file), "the commands did not rotate the log");
    return;
  }

  FormattedWriter& out = state.writer;
  out.ConsoleLineEnd();
  out.BeginStatement();
  out.PutText("Trimmed ", ItemEnd::KeepLine);
  out.PutText(UpperCase(settings.log_file), ItemEnd::KeepLine);
  out.PutText(" to ", ItemEnd::KeepLine);
  out.PutInteger(settings.keep_days, ItemEnd::KeepLine);
  out.PutText(" days in length", ItemEnd::EndLine);
}

void AbandonScratchLog(const LogTrimming& state) noexcept {
  try {
    RemoveScratchLog(state);
  } catch (...) {
    // The run is stopping; a scratch log that cannot be removed stays.
  }
}

}  // namespace xfersum
