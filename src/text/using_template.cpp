// Layout templates: the scan of a template into literal text and fields,
// and the layout of text and numbers in those fields.
//
// Numbers are laid out from their exact decimal expansion. A float is an
// integer times a power of two, so its expansion is finite; it is built
// digit by digit here and rounded once, to the field's decimals, so that a
// value such as 0.05f (slightly above 0.05) rounds up and no value is
// rounded twice through a shorter decimal text.
#include "text/using_template.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "base/run_error.h"

namespace xfersum {
namespace {

constexpr std::size_t ExponentFormDigits = 7;

// A number as decimal digits: `whole` has no leading zeros (empty for an
// integer part of zero), `fraction` holds the digits after the point.
struct Decimal {
  bool negative = false;
  std::string whole;
  std::string fraction;
};

// digits (most significant first) times a small factor, `times` times.
void MultiplyDigits(std::string& digits, int factor, int times) {
  for (int t = 0; t < times; ++t) {
    int carry = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
      const int product = (*it - '0') * factor + carry;
      *it = static_cast<char>('0' + product % 10);
      carry = product / 10;
    }
    while (carry > 0) {
      digits.insert(digits.begin(), static_cast<char>('0' + carry % 10));
      carry /= 10;
    }
  }
}

// Adds one to the last digit, with carry; may make the text one digit longer.
void IncrementDigits(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

std::string StripLeadingZeros(std::string digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? std::string() : digits.substr(first);
}

Decimal FromInteger(std::int64_t value) {
  Decimal out;
  out.negative = value < 0;
  const std::uint64_t magnitude =
      out.negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  if (magnitude != 0) out.whole = std::to_string(magnitude);
  return out;
}

// The exact value of a finite single-precision number.
Decimal FromReal(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const int biased_exponent = static_cast<int>((bits >> 23) & 0xFFu);
  if (biased_exponent == 0xFF) throw RunError(error::Overflow);
  std::uint32_t mantissa = bits & 0x7FFFFFu;
  int exponent = -149;  // value = mantissa * 2^exponent
  if (biased_exponent != 0) {
    mantissa |= 0x800000u;
    exponent = biased_exponent - 150;
  }

  Decimal out;
  out.negative = value < 0;       // -0.0 is written as zero
  if (mantissa == 0) return out;  // no digits at all: zero
  std::string digits = std::to_string(mantissa);
  if (exponent >= 0) {
    MultiplyDigits(digits, 2, exponent);
    out.whole = digits;
    return out;
  }
  // m / 2^k = m * 5^k / 10^k: the last k digits of m * 5^k are the fraction.
  const auto k = static_cast<std::size_t>(-exponent);
  MultiplyDigits(digits, 5, -exponent);
  if (digits.size() < k) digits.insert(0, k - digits.size(), '0');
  out.whole = StripLeadingZeros(digits.substr(0, digits.size() - k));
  out.fraction = digits.substr(digits.size() - k);
  return out;
}

// Rounds to `decimals` digits after the point, halves away from zero: the
// first dropped digit being 5 or more raises the last kept one.
Decimal RoundTo(Decimal value, std::size_t decimals) {
  if (value.fraction.size() <= decimals) {
    value.fraction.append(decimals - value.fraction.size(), '0');
    return value;
  }
  const bool up = value.fraction[decimals] >= '5';
  value.fraction.resize(decimals);
  if (!up) return value;
  std::string digits = value.whole + value.fraction;
  IncrementDigits(digits);
  value.whole = StripLeadingZeros(digits.substr(0, digits.size() - decimals));
  value.fraction = digits.substr(digits.size() - decimals);
  return value;
}

// Positions the rounded value needs before the point: its integer digits
// and its "-".
int PositionsNeeded(const Decimal& rounded) {
  return static_cast<int>(rounded.whole.size()) + (rounded.negative ? 1 : 0);
}

// The sign, integer digits, point and decimals of a rounded value,
// preceded by blanks up to p positions before the point where they take
// fewer. A zero integer part is written as the digit 0 when there is room
// for it.
std::string FixedForm(const Decimal& rounded, int p, int d) {
  const int n = PositionsNeeded(rounded);
  const bool lone_zero = rounded.whole.empty() && n < p;
  std::string out(static_cast<std::size_t>(std::max(p - n - (lone_zero ? 1 : 0), 0)), ' ');
  if (rounded.negative) out += '-';
  out += lone_zero ? std::string("0") : rounded.whole;
  if (d >= 0) {
    out += '.';
    out += rounded.fraction;
  }
  return out;
}

// D.DDDDDDE+XX of the exact value, rounded to seven significant digits.
// The value has integer digits: it is five or more positions too wide.
std::string ExponentForm(const Decimal& exact) {
  std::string significant = exact.whole + exact.fraction;
  int exponent = static_cast<int>(exact.whole.size()) - 1;
  if (significant.size() > ExponentFormDigits) {
    const bool up = significant[ExponentFormDigits] >= '5';
    significant.resize(ExponentFormDigits);
    if (up) IncrementDigits(significant);
    if (significant.size() > ExponentFormDigits) {  // 9999999.5 -> 1.000000E+07
      significant.resize(ExponentFormDigits);
      ++exponent;
    }
  }
  significant.resize(ExponentFormDigits, '0');

  std::string out = exact.negative ? "-" : "";
  out += significant[0];
  out += '.';
  out += significant.substr(1);
  out += exponent < 0 ? "E-" : "E+";
  const std::string exponent_digits = std::to_string(std::abs(exponent));
  if (exponent_digits.size() < 2) out += '0';
  out += exponent_digits;
  return out;
}

// How a real or integer too wide for its field by five or more positions
// is written after the "%".
enum class TooWide { AllDigits, ExponentForm };

std::string LayoutNumeric(const Decimal& exact, int p, int d, TooWide too_wide) {
  const Decimal rounded = RoundTo(exact, static_cast<std::size_t>(d < 0 ? 0 : d));
  const int excess = PositionsNeeded(rounded) - p;
  if (excess <= 0) return FixedForm(rounded, p, d);
  return "%" + (excess <= 4 || too_wide == TooWide::AllDigits ? FixedForm(rounded, p, d) : ExponentForm(exact));
}

// The bytes a field of p positions and d decimals (d < 0: no point) takes.
std::size_t FieldWidth(int p, int d) { return static_cast<std::size_t>(p + (d >= 0 ? 1 + d : 0)); }

// Writes a value of `units` units of its last decimal into the field at
// `at` as FixedForm lays it out, when it fits: blanks, a "-" when
// `negative`, the integer digits (0 for none), then the point and the
// decimals. False, the bytes undefined, when the sign and the integer
// digits (the 0 among them) need more than p positions, where FixedForm
// may leave the 0 out.
bool FillFixed(char* at, int p, int d, bool negative, std::uint64_t units) {
  char* c = at + FieldWidth(p, d);
  for (int i = 0; i < d; ++i, units /= 10) *--c = static_cast<char>('0' + units % 10);
  if (d >= 0) *--c = '.';
  do {
    if (c == at) return false;
    *--c = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units != 0);
  if (negative) {
    if (c == at) return false;
    *--c = '-';
  }
  std::memset(at, ' ', static_cast<std::size_t>(c - at));
  return true;
}

// The usual integer, one that fits a field without a point (a bulletin
// lays out a few of these per conference), written into the field at
// `at`; false for any other.
bool FillInteger(char* at, int p, int d, std::int64_t value) {
  const auto bits = static_cast<std::uint64_t>(value);
  return d == -1 && FillFixed(at, p, d, value < 0, value < 0 ? 0 - bits : bits);
}

// The usual real, a value from 0 to below 2^23 with a few decimals that fits
// its field (the graph's percentages), written into the field at `at`;
// false for any other. The value is m / 2^k, so the rounded value in units
// of the last decimal is (m * 10^d + 2^(k-1)) / 2^k, rounded down, in
// integers (m * 10^d stays below 2^54).
bool FillReal(char* at, int p, int d, float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const int biased_exponent = static_cast<int>((bits >> 23) & 0xFFu);
  const int k = 150 - biased_exponent;
  constexpr int MaxQuickDecimals = 9;
  if (d < -1 || d > MaxQuickDecimals || (bits >> 31) != 0 ||
      (bits != 0 && (biased_exponent == 0 || k < 1 || k > 60))) {
    return false;
  }
  std::uint64_t unit = 1;
  for (int i = 0; i < d; ++i) unit *= 10;
  const std::uint64_t mantissa = (bits & 0x7FFFFFu) | 0x800000u;
  const std::uint64_t units = bits == 0 ? 0 : (mantissa * unit + (std::uint64_t{1} << (k - 1))) >> k;
  return FillFixed(at, p, d, false, units);
}

}  // namespace

std::string LayoutNumericInteger(std::int64_t value, int p, int d) {
  if (p >= 0) {
    std::string out(FieldWidth(p, d), ' ');
    if (FillInteger(out.data(), p, d, value)) return out;
  }
  return LayoutNumeric(FromInteger(value), p, d, TooWide::AllDigits);
}

std::string LayoutNumericReal(float value, int p, int d) {
  if (p >= 0) {
    std::string out(FieldWidth(p, d), ' ');
    if (FillReal(out.data(), p, d, value)) return out;
  }
  return LayoutNumeric(FromReal(value), p, d, TooWide::ExponentForm);
}

void TemplateCursor::Start(std::string_view tpl) {
  next_ = 0;
  for (std::size_t i = 0; i < kept_count_; ++i) {
    if (kept_[i].text == tpl) {
      current_ = i;
      return;
    }
  }
  current_ = next_kept_;
  Parsed& parsed = kept_[current_];
  next_kept_ = (next_kept_ + 1) % KeptTemplates;
  if (kept_count_ < KeptTemplates) ++kept_count_;
  parsed.text.assign(tpl);
  parsed.fields.clear();
  for (std::size_t at = 0; at < tpl.size();) {
    const Field field = FieldAt(tpl, at);
    if (field.length == 0) {
      ++at;
      continue;
    }
    parsed.fields.push_back(field);
    at += field.length;
  }
}

TemplateCursor::Field TemplateCursor::FieldAt(std::string_view tpl, std::size_t at) {
  const std::size_t size = tpl.size();
  Field field;
  field.start = at;
  if (tpl[at] == '\\') {
    std::size_t end = at + 1;
    while (end < size && tpl[end] == ' ') ++end;
    if (end < size && tpl[end] == '\\') {
      field.kind = Field::Kind::String;
      field.length = end - at + 1;
    }
  } else if (tpl[at] == '#') {
    std::size_t end = at;
    while (end < size && tpl[end] == '#') ++end;
    field.kind = Field::Kind::Numeric;
    field.positions = static_cast<int>(end - at);
    if (end + 1 < size && tpl[end] == '.' && tpl[end + 1] == '#') {
      std::size_t decimals_end = end + 1;
      while (decimals_end < size && tpl[decimals_end] == '#') ++decimals_end;
      field.decimals = static_cast<int>(decimals_end - end - 1);
      end = decimals_end;
    }
    field.length = end - at;
  }
  return field;
}

const TemplateCursor::Field& TemplateCursor::Pending(Field::Kind kind) const {
  if (current_ == KeptTemplates || kept_[current_].fields.empty()) throw RunError(error::IllegalFunctionCall);
  const Field& field = kept_[current_].fields[next_];
  if (field.kind == Field::Kind::Numeric && !TakesNumbers(field)) throw RunError(error::IllegalFunctionCall);
  if (field.kind != kind) throw RunError(error::TypeMismatch);
  return field;
}

inline std::size_t TemplateCursor::Append(std::string& out) {
  const Parsed& parsed = kept_[current_];
  const Field& field = parsed.fields[next_];
  const std::size_t from = next_ == 0 ? 0 : field.start;
  next_ = next_ + 1 < parsed.fields.size() ? next_ + 1 : 0;
  const std::size_t to = next_ != 0 ? parsed.fields[next_].start : parsed.text.size();
  const std::size_t at = out.size();
  out.append(parsed.text, from, to - from);
  return at + (field.start - from);
}

void TemplateCursor::PutText(std::string_view text, std::string& out) {
  const Field& f = Pending(Field::Kind::String);
  const std::size_t field = Append(out);
  char* const at = out.data() + field;
  const std::size_t kept = std::min(text.size(), f.length);
  std::memcpy(at, text.data(), kept);
  std::memset(at + kept, ' ', f.length - kept);
}

void TemplateCursor::PutInteger(std::int64_t value, std::string& out) {
  const Field& f = Pending(Field::Kind::Numeric);
  const std::size_t at = Append(out);
  if (!FillInteger(out.data() + at, f.positions, f.decimals, value)) {
    out.replace(at, f.length, LayoutNumericInteger(value, f.positions, f.decimals));  // a layout of any other form
  }
}

void TemplateCursor::PutReal(float value, std::string& out) {
  const Field& f = Pending(Field::Kind::Numeric);
  const std::size_t start = out.size();
  const std::size_t pending = next_;
  const std::size_t at = Append(out);
  if (!FillReal(out.data() + at, f.positions, f.decimals, value)) {
    // All as it was, should the value have no layout (error 6).
    out.resize(start);
    next_ = pending;
    const std::string item = LayoutNumericReal(value, f.positions, f.decimals);
    out.replace(Append(out), f.length, item);
  }
}

void TemplateCursor::PutIntegers(std::span<const std::int32_t> values, std::string& out) {
  if (current_ != KeptTemplates && next_ == 0 && kept_[current_].fields.size() == values.size() &&
      !values.empty()) {
    const Parsed& parsed = kept_[current_];
    const std::size_t at = out.size();
    out.append(parsed.text);
    bool laid_out = true;
    for (std::size_t k = 0; k < values.size() && laid_out; ++k) {
      const Field& f = parsed.fields[k];
      laid_out = TakesNumbers(f) && FillInteger(out.data() + at + f.start, f.positions, f.decimals, values[k]);
    }
    if (laid_out) return;
    out.resize(at);
  }
  for (const std::int32_t value : values) PutInteger(value, out);
}

}  // namespace xfersum
