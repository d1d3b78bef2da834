// The field reader. Blocks of the file are scanned in place: a field that
// stands in its block as it reads is shown where it stands, any other is
// collected byte run by byte run. The rules for where a field ends, and
// what happens to blanks, quotes, NUL bytes and lone line feeds, are the
// file formats of the program's inputs, so every branch below matters.
#include "text/field_reader.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// Bytes that stop the run of an unquoted text field.
struct StopTable {
  bool stop[256] = {};
  constexpr StopTable() {
    stop[Comma] = stop[Cr] = stop[Lf] = stop[Nul] = true;
  }
};
constexpr StopTable UnquotedStops;

bool IsUnquotedStop(char c) { return UnquotedStops.stop[static_cast<unsigned char>(c)]; }

// The position of the first comma, CR, LF or NUL of the bytes, or their
// length. Most of a log is the text between line ends, so the bytes are
// looked at eight at a time: a word is marked when one of its bytes is
// below 14 or a comma, and only the bytes of a marked word from its first
// mark on are looked at one by one. (The marks are exact up to the first
// one; above it a borrow can mark a byte that is none, and tabs and other
// bytes below 14 are marked too, which the byte test sorts out.)
std::size_t FindUnquotedStop(std::string_view bytes) {
  const char* const p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    constexpr std::uint64_t Highs = 0x8080808080808080ull;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      const std::uint64_t not_comma = word ^ (Ones * Comma);
      const std::uint64_t marks =
          ((word - Ones * 14) & ~word & Highs) | ((not_comma - Ones) & ~not_comma & Highs);
      if (marks == 0) continue;
      for (std::size_t j = i + std::countr_zero(marks) / 8; j < i + 8; ++j) {
        if (IsUnquotedStop(p[j])) return j;
      }
    }
  }
  for (; i < n; ++i) {
    if (IsUnquotedStop(p[i])) return i;
  }
  return n;
}

// The number of blanks the bytes begin with, eight at a time (the
// indentation of a log line is one word).
std::size_t LeadingBlanks(std::string_view bytes) {
  const char* const p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t Blanks = 0x2020202020202020ull;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word != Blanks) return i + std::countr_zero(word ^ Blanks) / 8;
    }
  }
  while (i < n && p[i] == Blank) ++i;
  return i;
}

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

// The capture of one read: what the read consumed is appended when it
// ends normally; a read that fails appends nothing.
class CaptureScope {
 public:
  CaptureScope(ByteSource& in, std::string* sink) : in_(in) {
    if (sink != nullptr) in_.BeginCapture(sink);
  }
  ~CaptureScope() { in_.DropCapture(); }
  CaptureScope(const CaptureScope&) = delete;
  CaptureScope& operator=(const CaptureScope&) = delete;
  void Finish() { in_.EndCapture(); }
  std::string_view FinishAsView() { return in_.EndCaptureAsView(); }

 private:
  ByteSource& in_;
};

void ReadQuoted(ByteSource& in, std::string& field) {
  in.Skip();  // the opening quote, which counts toward the length limit
  const std::size_t limit = MaxFieldLength - 1;
  for (;;) {
    const std::string_view window = in.Window();
    if (window.empty()) break;
    std::size_t i = 0;
    while (i < window.size() && window[i] != Quote && window[i] != Nul) ++i;
    AppendChecked(field, window.substr(0, i), limit);
    in.Consume(i);
    if (i == window.size()) continue;
    in.Skip();  // a NUL, which is dropped, or the closing quote
    if (window[i] == Quote) break;
  }
  SkipBlanks(in);
  SkipFieldEnd(in);
}

void ReadUnquoted(ByteSource& in, std::string& field) {
  for (;;) {
    const std::string_view window = in.Window();
    if (window.empty()) break;
    std::size_t i = 0;
    while (i < window.size() && !IsUnquotedStop(window[i])) ++i;
    AppendChecked(field, window.substr(0, i), MaxFieldLength);
    in.Consume(i);
    if (i == window.size()) continue;
    const char stop = window[i];
    in.Skip();
    if (stop == Nul) continue;
    if (stop == Lf) {
      // A line feed is dropped, and so is a CR right behind it: neither
      // ends the field.
      if (in.Peek() == Cr) in.Skip();
      continue;
    }
    if (stop == Cr && in.Peek() == Lf) in.Skip();
    break;  // a comma, or a CR that does not follow an LF
  }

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

// The usual field of a text file, taken in one step: blanks, then bytes up
// to a comma or to CR LF, all inside the current block, the first of them
// neither a quote nor a tab. The rules above then come down to this: the
// field is the bytes after the blanks, less the blanks at their end, and
// it can be shown where it stands. Any other field (one that runs on past
// the block, begins with a quote or a tab, holds a NUL or an LF, is too
// long, or ends in a CR at the end of the block) gives false with nothing
// consumed, for the rules to read it.
bool ReadUsualField(ByteSource& in, std::string_view& field) {
  const std::string_view window = in.Window();
  // Blanks are no stop, so both searches can start at the same byte.
  const std::size_t begin = LeadingBlanks(window);
  const std::size_t stop = FindUnquotedStop(window);
  if (begin == window.size() || window[begin] == Quote || window[begin] == Tab) return false;
  if (stop == window.size() || stop - begin > MaxFieldLength) return false;
  std::size_t next = stop + 1;
  if (window[stop] == Cr) {
    if (next == window.size()) return false;
    if (window[next] == Lf) ++next;
  } else if (window[stop] != Comma) {
    return false;  // a NUL or an LF, which do not end the field
  }
  std::size_t end = stop;
  while (end > begin && window[end - 1] == Blank) --end;
  field = window.substr(begin, end - begin);
  in.Consume(next);
  return true;
}

}  // namespace

std::string_view FieldReader::ReadText(int channel, std::string& spill, Consumed* consumed) {
  ByteSource& in = channels_.Reading(channel);
  if (consumed != nullptr) consumed->spill.clear();
  CaptureScope capture(in, consumed != nullptr ? &consumed->spill : capture_);
  std::string_view field;
  if (!ReadUsualField(in, field)) {
    spill.clear();
    SkipBlanks(in);
    const int first = in.Peek();
    if (first < 0) throw RunError(error::InputPastEndOfFile);
    if (first == Quote) {
      ReadQuoted(in, spill);
    } else {
      ReadUnquoted(in, spill);
    }
    field = spill;
  }
  if (consumed != nullptr) {
    consumed->bytes = capture.FinishAsView();
    if (capture_ != nullptr) capture_->append(consumed->bytes);
  } else {
    capture.Finish();
  }
  return field;
}

std::int16_t FieldReader::ReadInteger(int channel) {
  ByteSource& in = channels_.Reading(channel);
  CaptureScope capture(in, capture_);
  SkipBlanks(in);
  if (in.Peek() < 0) throw RunError(error::InputPastEndOfFile);

  std::string field;
  bool after_lf = false;
  int terminator = -1;
  for (int c = in.Peek(); c >= 0; c = in.Peek()) {
    if (c == Comma || c == Blank || (c == Cr && !after_lf)) {
      terminator = c;
      in.Skip();
      break;
    }
    in.Skip();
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
    if (in.Peek() == Lf) in.Skip();
  } else if (terminator == Blank) {
    SkipBlanks(in);
    SkipFieldEnd(in);
  }
  capture.Finish();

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
