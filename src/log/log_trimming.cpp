// Log trimming: the scratch copy made during the scan, and the rotation.
#include "log/log_trimming.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "calendar/calendar.h"
#include "driver/program_state.h"
#include "text/byte_search.h"
#include "text/text_functions.h"

namespace xfersum {
namespace {

constexpr int LogChannel = 1;
constexpr int ScratchChannel = 2;

bool Trimming(const ProgramState& state) { return state.settings.keep_days > 0; }

bool BeginsWith(std::string_view text, std::string_view head) { return text.starts_with(head); }

// The same for a head of fixed length, which is compared as words.
template <std::size_t N>
bool BeginsWithText(std::string_view text, const char (&head)[N]) {
  return text.size() >= N - 1 && std::memcmp(text.data(), head, N - 1) == 0;
}

// A read that ended by consuming a line end: CR LF, or a lone CR. (Asked
// of every record, so the bytes are looked at directly.)
bool EndsInCr(std::string_view raw) { return !raw.empty() && raw.back() == '\r'; }
bool EndsInCrLf(std::string_view raw) {
  return raw.size() >= 2 && raw[raw.size() - 2] == '\r' && raw.back() == '\n';
}

// A record of the usual form: it begins a line and its bytes are only
// blanks and tabs, the record itself (unquoted), blanks and the line end
// (CR LF, a lone CR, or the end of the data). Such a record is copied as
// its indentation, the record and CR LF; the bytes the reader dropped
// around it are only the blanks and tabs the indentation stands for. A
// record of any other form (after or before a comma, quoted, holding a NUL
// or a line feed of its own) would lose bytes that way.
bool IsUsualLine(const LogRecord& record, bool at_line_start) {
  if (!at_line_start) return false;
  if (BeginsWith(record.field, "\"")) return false;
  std::string_view rest = record.raw;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  if (!BeginsWith(rest, record.field)) return false;
  rest.remove_prefix(record.field.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return rest.empty() || rest == "\r" || rest == "\r\n";
}

// The read ended by consuming a line end, so the next record begins a line.
bool EndsLine(std::string_view raw) { return EndsInCr(raw) || EndsInCrLf(raw); }

// Whether the bytes begin with n blanks, n at most 7: one word when there
// are eight bytes to read.
bool BeginsWithBlanks(std::string_view bytes, std::size_t n) {
  if (n == 0) return true;
  if (bytes.size() < n) return false;
  if (std::endian::native == std::endian::little && bytes.size() >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data(), 8);
    const std::uint64_t mask = n >= 8 ? ~0ull : (1ull << (8 * n)) - 1;
    return ((word ^ 0x2020202020202020ull) & mask) == 0;
  }
  return LeadingBlanks(bytes.substr(0, n)) == n;
}

// A line that stands in the log as the copy writes it: its indentation in
// blanks, the record, CR LF. Such a line is copied as it was read, in one
// piece, which is what the two items of a usual line would write.
bool StandsIndented(const LogRecord& record, std::size_t indentation) {
  const std::string_view raw = record.raw;
  if (raw.size() != indentation + record.field.size() + 2 || !EndsInCrLf(raw)) return false;
  if (!BeginsWithBlanks(raw, indentation)) return false;
  // The reader shows a usual field and its bytes in the same block, so
  // the field is most often those very bytes.
  const std::string_view text = raw.substr(indentation, record.field.size());
  return text.data() == record.field.data() || text == record.field;
}

// The bytes of a line that stands indented, as they were read, nothing
// to lay out. When the buffer must be written out on the way, in the three
// pieces the two items write, so that it is written out at the same points
// (and a disk that fills up fails at the same byte of the copy).
void CopyIndentedLine(Channels& channels, std::string_view raw, std::size_t indentation, std::size_t field_size) {
  if (!channels.WriteIfFits(ScratchChannel, raw)) {
    channels.Write(ScratchChannel, raw.substr(0, indentation));
    channels.Write(ScratchChannel, raw.substr(indentation, field_size));
    channels.Write(ScratchChannel, raw.substr(indentation + field_size));
  }
}

void CopyRecord(ProgramState& state, const LogRecord& record) {
  const auto indentation = static_cast<std::size_t>(Indentation(record.field));
  if (StandsIndented(record, indentation)) {
    CopyIndentedLine(state.channels, record.raw, indentation, record.field.size());
    return;
  }
  FormattedWriter& out = state.writer;
  out.BeginStatement(ScratchChannel);
  if (IsUsualLine(record, state.log_copy.at_line_start)) {
    // Two items rather than one joined text: a record of the longest field
    // length still fits, and a file line is never broken between items.
    out.PutText(Spaces(static_cast<std::int64_t>(indentation)), ItemEnd::KeepLine);
    out.PutText(record.field, ItemEnd::EndLine);
  } else {
    out.PutText(record.raw, ItemEnd::KeepLine);
    out.EndStatement();
  }
}

// Every record passes one of the two copy steps, copying or not, so the
// line-start state follows the whole log.
void CopyStep(ProgramState& state, const LogRecord& record) {
  if (state.copying) CopyRecord(state, record);
  state.log_copy.at_line_start = EndsLine(record.raw);
}

void ReportNotTrimmed(ProgramState& state, const std::string& what, const std::string& reason) {
  // Plain concatenation: the line names a command of any length.
  state.writer.ConsoleLineEnd();
  state.writer.ConsoleText("Log not trimmed: " + what + " -- " + reason, ItemEnd::EndLine);
}

bool SameFile(FileSystem& files, const std::string& a, const std::string& b) {
  if (a == b) return true;
  const std::optional<FileIdentity> first = files.IdentityOf(a);
  const std::optional<FileIdentity> second = files.IdentityOf(b);
  return first && second && *first == *second;
}

// Why the rotation must not run, or nothing: deleting an old log that is
// the log itself would lose the log, and one that is the scratch log would
// leave the log untrimmed under a "Trimmed" report.
std::optional<std::string> RefusalReason(ProgramState& state) {
  FileSystem& files = state.host.files;
  const std::string old_log = state.log_copy.directory + state.settings.old_log_name;
  if (SameFile(files, old_log, state.settings.log_file)) {
    return std::string("the old log would be the log itself");
  }
  if (SameFile(files, old_log, state.log_copy.scratch_name)) {
    return std::string("the old log would be the scratch file");
  }
  return std::nullopt;
}

}  // namespace

std::string LogDirectory(std::string_view log_file) {
  const std::size_t last = log_file.find_last_of("\\/");
  if (last == std::string_view::npos) return {};
  return std::string(log_file.substr(0, last + 1));
}

std::vector<RotationCommand> RotationCommands(std::string_view log_file,
                                              std::string_view old_log_name) {
  const std::string dir = LogDirectory(log_file);
  const std::string base(log_file.substr(dir.size()));
  const std::string old(old_log_name);
  const std::string log(log_file);
  const std::string scratch = dir + std::string(ScratchLogName);
  using Action = RotationCommand::Action;
  return {
      {"IF EXIST " + dir + old + "  DEL " + dir + old + ">NUL", Action::DeleteIfExists,
       dir + old, ""},
      {"REN " + log + " " + old + ">NUL", Action::Rename, log, dir + old},
      {"REN " + scratch + " " + base + ">NUL", Action::Rename, scratch, log},
  };
}

namespace {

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

std::int64_t Indentation(std::string_view record) {
  if (HoldsSentOrRequested(record)) return 7;
  if (BeginsWithText(record, "Messages") || BeginsWithText(record, "File Received") ||
      BeginsWithText(record, "ERROR :")) {
    return 6;
  }
  return 0;
}

bool CopiedAsRead(std::string_view field, std::string_view raw) {
  return StandsIndented(LogRecord{field, raw}, static_cast<std::size_t>(Indentation(field)));
}

void CopyLinesAsRead(ProgramState& state, std::string_view lines) {
  Channels& channels = state.channels;
  while (!lines.empty()) {
    // As many whole lines as the buffer takes, in one piece; then the
    // line that does not fit, as its own copy step writes it.
    const std::size_t room = channels.Room(ScratchChannel);
    if (lines.size() <= room) {
      channels.Write(ScratchChannel, lines);
      break;
    }
    if (const std::size_t fit = lines.substr(0, room).rfind('\n'); fit != std::string_view::npos) {
      channels.Write(ScratchChannel, lines.substr(0, fit + 1));
      lines.remove_prefix(fit + 1);
    }
    const std::size_t end = lines.find('\n');
    if (end == std::string_view::npos) {  // not a whole line: as it stands
      channels.Write(ScratchChannel, lines);
      break;
    }
    const std::string_view line = lines.substr(0, end + 1);
    const std::size_t indentation = LeadingBlanks(line);
    CopyIndentedLine(channels, line, indentation, line.size() - indentation - 2);
    lines.remove_prefix(line.size());
  }
  state.log_copy.at_line_start = true;
}

void OpenScratchLog(ProgramState& state) {
  if (!Trimming(state)) return;
  LogCopy& copy = state.log_copy;
  copy.at_line_start = true;
  copy.directory = LogDirectory(state.settings.log_file);
  copy.scratch_name = copy.directory + std::string(ScratchLogName);
  state.writer.OpenForWriting(copy.scratch_name, ScratchChannel);
}

void DeferScratchFailures(ProgramState& state) {
  if (!Trimming(state)) return;
  state.channels.DeferWriteFailures(ScratchChannel, true);
}

void SettleScratchLog(ProgramState& state) {
  if (!Trimming(state)) return;
  state.channels.DeferWriteFailures(ScratchChannel, false);
}

void CopyStartTest(ProgramState& state, const LogRecord& record) {
  if (!Trimming(state) || state.copying) return;
  const DayNumber day = PackedToDayNumber(DateTextToPacked(LeftPart(record.field, 8)));
  if (day >= state.calendar.cutoff_day) state.copying = true;
}

void BlockCopyStep(ProgramState& state, const LogRecord& record) {
  if (!Trimming(state)) return;
  CopyStep(state, record);
}

void PlainCopyStep(ProgramState& state, const LogRecord& record) {
  if (!Trimming(state)) return;
  CopyStep(state, record);
}

void EndOfLogCopy(ProgramState& state) {
  if (!Trimming(state) || !state.copying) return;
  const std::string trailer = state.channels.Reading(LogChannel).Trailer();
  if (trailer.empty()) return;
  FormattedWriter& out = state.writer;
  out.BeginStatement(ScratchChannel);
  out.PutText(trailer, ItemEnd::KeepLine);
  out.EndStatement();
}

void RotateLog(ProgramState& state) {
  if (!Trimming(state)) return;
  // The copy reaches the disk before any command touches the log: after a
  // power failure the scratch log holds every kept record.
  state.channels.Sync(ScratchChannel);
  state.channels.CloseChannel(ScratchChannel);

  const Settings& settings = state.settings;
  if (const std::optional<std::string> reason = RefusalReason(state)) {
    state.host.files.Remove(state.log_copy.scratch_name);
    ReportNotTrimmed(state, UpperCase(settings.log_file), *reason);
    return;
  }

  // What the console shows so far comes before anything an outside
  // interpreter writes.
  state.host.console.Flush();
  for (const RotationCommand& command : RotationCommands(settings.log_file, settings.old_log_name)) {
    const CommandOutcome outcome = state.host.commands.Run(command);
    if (!outcome.done) {
      ReportNotTrimmed(state, command.text, outcome.reason);
      return;
    }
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

}  // namespace xfersum
