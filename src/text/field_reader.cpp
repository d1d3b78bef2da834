// The field reader. Blocks of the file are scanned in place: a field that
// stands in its block as it reads is shown where it stands, any other is
// collected byte run by byte run. The rules for where a field ends, and
// what happens to blanks, quotes, NUL bytes and lone line feeds, are the
// file formats of the program's inputs, so every branch below matters.
#include "text/field_reader.h"

#include <cmath>
#include <limits>

#include "text/number_syntax.h"
#include "base/run_error.h"

namespace xfersum {
namespace {

constexpr int Blank = ' ';
constexpr int Tab = '\t';
constexpr int Lf = '\n';
constexpr int Cr = '\r';
constexpr int Quote = '"';
constexpr int Comma = ',';
constexpr int Nul = 0;
constexpr std::size_t NoCaptureLimit = static_cast<std::size_t>(-1);

void AppendChecked(std::string& field, std::string_view bytes, std::size_t limit) {
  if (field.size() + bytes.size() > limit) throw RunError(error::IllegalFunctionCall);
  field.append(bytes);
}

void SkipBlanks(ByteSource& in) {
  while (in.Peek() == Blank) in.Skip();
}

// After a field: a comma, or a CR with an LF directly behind it, is
// consumed; anything else is left for the next field.
void SkipFieldEnd(ByteSource& in) {
  const int next = in.Peek();
  if (next == Comma) {
    in.Skip();
  } else if (next == Cr) {
    in.Skip();
    if (in.Peek() == Lf) in.Skip();
  }
}

// Appends the bytes up to the first that `stops` to the field (error 5 once
// it would hold more than `limit`), and consumes and gives that byte; -1 at
// the end of the data.
template <typename Stops>
int AppendUntil(ByteSource& in, std::string& field, std::size_t limit, Stops stops) {
  for (;;) {
    const std::string_view window = in.Window();
    if (window.empty()) return -1;
    std::size_t i = 0;
    while (i < window.size() && !stops(window[i])) ++i;
    AppendChecked(field, window.substr(0, i), limit);
    in.Consume(i);
    if (i < window.size()) {
      in.Skip();
      return static_cast<unsigned char>(window[i]);
    }
  }
}

void ReadQuoted(ByteSource& in, std::string& field) {
  in.Skip();  // the opening quote, which counts toward the length limit
  // NUL bytes are dropped; the closing quote or the end of the data ends the field.
  const auto quote_or_nul = [](char c) { return c == Quote || c == Nul; };
  while (AppendUntil(in, field, MaxFieldLength - 1, quote_or_nul) == Nul) continue;
  SkipBlanks(in);
  SkipFieldEnd(in);
}

void ReadUnquoted(ByteSource& in, std::string& field) {
  int stop;
  do {
    stop = AppendUntil(in, field, MaxFieldLength, IsUnquotedStop);
    // A NUL is dropped; so is a line feed, and a CR right behind it: neither
    // ends the field.
    if (stop == Lf && in.Peek() == Cr) in.Skip();
  } while (stop == Nul || stop == Lf);
  // The end of the data, a comma, or a CR (and an LF behind it) ends it.
  if (stop == Cr && in.Peek() == Lf) in.Skip();

  std::size_t begin = 0;
  while (begin < field.size() && (field[begin] == Blank || field[begin] == Tab)) ++begin;
  if (begin < field.size() && field[begin] == Quote) {
    // A quote that followed a tab: the field is what lies between it and
    // the next quote of the collected bytes.
    const std::size_t close = field.find('"', begin + 1);
    if (close != std::string::npos) field.erase(close);
    field.erase(0, begin + 1);
    return;
  }
  std::size_t end = field.size();
  while (end > begin && field[end - 1] == Blank) --end;
  field.erase(end);
  field.erase(0, begin);
}

// A read that fails appends nothing more to the capture (what a refill
// appended before the failure stays).
struct DropCaptureOnFailure {
  ByteSource& in;
  ~DropCaptureOnFailure() { in.DropCapture(); }
};

}  // namespace

std::string_view FieldReader::ReadByTheRules(ByteSource& in, std::string& spill, Consumed* consumed) {
  if (consumed != nullptr) {
    consumed->spill.clear();
    consumed->begin = in.Offset();
    in.BeginCapture(&consumed->spill, ConsumedKeptWhole);
  } else {
    in.BeginCapture(capture_, NoCaptureLimit);
  }
  const DropCaptureOnFailure drop{in};
  spill.clear();
  SkipBlanks(in);
  const int first = in.Peek();
  if (first < 0) throw RunError(error::InputPastEndOfFile);
  if (first == Quote) {
    ReadQuoted(in, spill);
  } else {
    ReadUnquoted(in, spill);
  }
  const bool complete = in.EndCapture();
  if (consumed != nullptr) {
    consumed->bytes = complete ? std::string_view(consumed->spill) : std::string_view();
    consumed->size = in.Offset() - consumed->begin;
    consumed->complete = complete;
    if (capture_ != nullptr) capture_->append(consumed->bytes);
  }
  return spill;
}

std::int16_t FieldReader::ReadInteger(int channel) {
  ByteSource& in = channels_.Reading(channel);
  in.BeginCapture(capture_, NoCaptureLimit);
  const DropCaptureOnFailure drop{in};
  SkipBlanks(in);
  if (in.Peek() < 0) throw RunError(error::InputPastEndOfFile);

  // The field ends before a comma, a blank, or a CR that does not follow
  // an LF; the blanks and the field end behind it are consumed.
  std::string field;
  bool after_lf = false;
  for (int c = in.Peek(); c >= 0 && c != Comma && c != Blank && (c != Cr || after_lf); c = in.Peek()) {
    in.Skip();
    if (c == Nul || c == Cr) {  // a CR here follows an LF: dropped like a NUL
      after_lf = false;
      continue;
    }
    after_lf = c == Lf;
    field.push_back(static_cast<char>(c));
  }
  SkipBlanks(in);
  SkipFieldEnd(in);
  in.EndCapture();

  const double value = LeadingNumber(field, SkipSet::TabsLineFeeds);
  if (!std::isfinite(value)) throw RunError(error::Overflow);
  const double rounded = std::nearbyint(value);  // halves to even
  if (rounded < std::numeric_limits<std::int16_t>::min() ||
      rounded > std::numeric_limits<std::int16_t>::max()) {
    throw RunError(error::Overflow);
  }
  return static_cast<std::int16_t>(rounded);
}

}  // namespace xfersum
