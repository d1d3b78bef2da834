// The field reader. Blocks of the file are scanned in place; only the
// bytes of a field are copied out. The rules for where a field ends, and
// what happens to blanks, quotes, NUL bytes and lone line feeds, are the
// file formats of the program's inputs, so every branch below matters.
#include "text/field_reader.h"

#include <cmath>
#include <limits>

#include "text/number_syntax.h"
#include "text/run_error.h"

namespace xfersum {
namespace {

constexpr int Blank = ' ';
constexpr int Tab = '\t';
constexpr int Lf = '\n';
constexpr int Cr = '\r';
constexpr int Quote = '"';
constexpr int Comma = ',';
constexpr int Nul = 0;

// Bytes that stop the fast run of an unquoted text field.
struct StopTable {
  bool stop[256] = {};
  constexpr StopTable() {
    stop[Comma] = stop[Cr] = stop[Lf] = stop[Nul] = true;
  }
};
constexpr StopTable UnquotedStops;

void AppendChecked(std::string& field, std::string_view bytes, std::size_t limit) {
  if (field.size() + bytes.size() > limit) throw RunError(error::IllegalFunctionCall);
  field.append(bytes);
}

}  // namespace

void FieldReader::Take(ByteSource& in) {
  if (capture_) capture_->push_back(static_cast<char>(in.Peek()));
  in.Skip();
}

void FieldReader::TakeRun(ByteSource& in, std::size_t n) {
  if (capture_) capture_->append(in.Window().substr(0, n));
  in.Consume(n);
}

bool FieldReader::AtEnd(int channel) { return channels_.Reading(channel).AtEnd(); }

std::string FieldReader::ReadText(int channel) {
  ByteSource& in = channels_.Reading(channel);
  while (in.Peek() == Blank) Take(in);
  const int first = in.Peek();
  if (first < 0) throw RunError(error::InputPastEndOfFile);
  if (first == Quote) return ReadQuoted(in);
  return ReadUnquoted(in);
}

std::string FieldReader::ReadQuoted(ByteSource& in) {
  Take(in);  // the opening quote, which counts toward the length limit
  std::string field;
  const std::size_t limit = MaxFieldLength - 1;
  for (;;) {
    std::string_view window = in.Window();
    if (window.empty()) break;
    std::size_t i = 0;
    while (i < window.size() && window[i] != Quote && window[i] != Nul) ++i;
    AppendChecked(field, window.substr(0, i), limit);
    TakeRun(in, i);
    if (i == window.size()) continue;
    if (window[i] == Nul) {
      Take(in);
      continue;
    }
    Take(in);  // the closing quote
    break;
  }
  while (in.Peek() == Blank) Take(in);
  const int next = in.Peek();
  if (next == Comma) {
    Take(in);
  } else if (next == Cr) {
    Take(in);
    if (in.Peek() == Lf) Take(in);
  }
  return field;
}

std::string FieldReader::ReadUnquoted(ByteSource& in) {
  std::string field;
  for (;;) {
    std::string_view window = in.Window();
    if (window.empty()) break;
    std::size_t i = 0;
    while (i < window.size() && !UnquotedStops.stop[static_cast<unsigned char>(window[i])]) ++i;
    AppendChecked(field, window.substr(0, i), MaxFieldLength);
    TakeRun(in, i);
    if (i == window.size()) continue;
    const int stop = static_cast<unsigned char>(window[i]);
    Take(in);
    if (stop == Nul) continue;
    if (stop == Lf) {
      // A line feed is dropped, and so is a CR right behind it: neither
      // ends the field.
      if (in.Peek() == Cr) Take(in);
      continue;
    }
    if (stop == Cr && in.Peek() == Lf) Take(in);
    break;  // a comma, or a CR that does not follow an LF
  }

  std::size_t begin = 0;
  while (begin < field.size() && (field[begin] == Blank || field[begin] == Tab)) ++begin;
  if (begin < field.size() && field[begin] == Quote) {
    // A quote that followed a tab: the field is what lies between it and
    // the next quote of the collected bytes.
    const std::size_t close = field.find('"', begin + 1);
    const std::size_t end = close == std::string::npos ? field.size() : close;
    return field.substr(begin + 1, end - begin - 1);
  }
  std::size_t end = field.size();
  while (end > begin && field[end - 1] == Blank) --end;
  if (begin == 0 && end == field.size()) return field;
  return field.substr(begin, end - begin);
}

std::int16_t FieldReader::ReadInteger(int channel) {
  ByteSource& in = channels_.Reading(channel);
  while (in.Peek() == Blank) Take(in);
  if (in.Peek() < 0) throw RunError(error::InputPastEndOfFile);

  std::string field;
  bool after_lf = false;
  int terminator = -1;
  for (int c = in.Peek(); c >= 0; c = in.Peek()) {
    if (c == Comma || c == Blank || (c == Cr && !after_lf)) {
      terminator = c;
      Take(in);
      break;
    }
    Take(in);
    if (c == Nul) {
      after_lf = false;
      continue;
    }
    if (c == Cr) {  // directly after an LF: dropped
      after_lf = false;
      continue;
    }
    after_lf = c == Lf;
    field.push_back(static_cast<char>(c));
  }
  if (terminator == Cr) {
    if (in.Peek() == Lf) Take(in);
  } else if (terminator == Blank) {
    while (in.Peek() == Blank) Take(in);
    const int next = in.Peek();
    if (next == Comma) {
      Take(in);
    } else if (next == Cr) {
      Take(in);
      if (in.Peek() == Lf) Take(in);
    }
  }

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
