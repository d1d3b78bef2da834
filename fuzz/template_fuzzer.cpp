// The template writer on arbitrary templates and numbers.
//
// Input, as lines (LF): the first line is the template, every further line
// one item: "t" and a text, "i" and an integer (strtoll), "r" and a real
// (strtof), "x" and the eight hex digits of a real's bits. Other lines are
// skipped.
//
// Properties, for every input:
//   - each item gives its bytes or fails with 5 or 13 (a real that is no
//     finite number with 6), and a failed item changes nothing: the items
//     after it come out as if it had not been given;
//   - the bytes are what a plain scan of the template gives: the literal
//     text before the field (when no field was pending), the item in its
//     field, the literal text up to the next field or the template's end;
//   - a text fills its field exactly; a number that fits its field (no
//     "%") takes exactly the field's width, p positions, and for a field
//     with a point, the point and d decimals;
//   - where the exact value of the number is at hand in 128-bit integer
//     arithmetic (every integer item, and every real down to 2^-30 units),
//     the digits are its value rounded to d decimals with halves away from
//     zero, the "%" form appears exactly when the sign and integer digits
//     need more than p positions, and a real needing five or more positions
//     beyond its field takes the exponent form, seven significant digits
//     rounded the same way;
//   - an integral real up to 2^24 comes out as the same integer would.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "fuzz_check.h"
#include "text/using_template.h"

namespace xfersum::fuzz {
namespace {

using u128 = unsigned __int128;

// ---------------------------------------------------------------------------
// The template language, scanned afresh: a string field is a backslash,
// blanks and a backslash; a numeric field is "#"s, optionally "." and more
// "#"s; everything else is literal text.

struct Field {
  bool numeric = false;
  std::size_t start = 0;
  std::size_t length = 0;  // 0: no field here
  int p = 0;
  int d = -1;
};

Field FieldAt(const std::string& t, std::size_t at) {
  Field f;
  f.start = at;
  if (t[at] == '\\') {
    std::size_t end = t.find_first_not_of(' ', at + 1);
    if (end != std::string::npos && t[end] == '\\') f.length = end - at + 1;
  } else if (t[at] == '#') {
    std::size_t end = at;
    while (end < t.size() && t[end] == '#') ++end;
    f.numeric = true;
    f.p = static_cast<int>(end - at);
    if (end + 1 < t.size() && t[end] == '.' && t[end + 1] == '#') {
      std::size_t more = end + 1;
      while (more < t.size() && t[more] == '#') ++more;
      f.d = static_cast<int>(more - end - 1);
      end = more;
    }
    f.length = end - at;
  }
  return f;
}

// The literal text from `from` to the next field, and that field (length 0
// at the template's end).
Field Scan(const std::string& t, std::size_t from, std::string& literal) {
  for (std::size_t at = from; at < t.size(); ++at) {
    const Field f = FieldAt(t, at);
    if (f.length > 0) return f;
    literal += t[at];
  }
  Field none;
  none.start = t.size();
  return none;
}

// ---------------------------------------------------------------------------
// Numbers, exactly: |value| = whole / 10^scale.

struct Exact {
  bool negative = false;
  u128 units = 0;
  int scale = 0;
};

u128 Power10(int n) {
  u128 r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}

std::string Digits(u128 v) {
  if (v == 0) return "0";
  std::string s;
  while (v > 0) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return s;
}

Exact FromInteger(std::int64_t v) {
  Exact e;
  e.negative = v < 0;
  e.units = e.negative ? static_cast<u128>(-(static_cast<__int128>(v))) : static_cast<u128>(v);
  return e;
}

// A finite real with binary exponent of at least -30, or nothing.
std::optional<Exact> FromReal(float v) {
  int exponent = 0;
  const double fraction = std::frexp(static_cast<double>(v), &exponent);  // |fraction| in [0.5, 1)
  // v = m * 2^(exponent - 24) with an integer m below 2^24.
  const auto m = static_cast<std::uint64_t>(std::fabs(std::ldexp(fraction, 24)));
  int binary = exponent - 24;
  Exact e;
  e.negative = v < 0;
  if (m == 0) return e;
  if (binary >= 0) {
    e.units = static_cast<u128>(m) << binary;  // below 2^128: m < 2^24, binary <= 104
    return e;
  }
  if (binary < -30) return std::nullopt;
  // m / 2^k = m * 5^k / 10^k.
  u128 units = m;
  for (int i = 0; i < -binary; ++i) units *= 5;
  e.units = units;
  e.scale = -binary;
  return e;
}

// Rounded to `decimals` digits, halves away from zero; nothing when the
// result would not fit.
std::optional<u128> RoundedUnits(const Exact& e, int decimals) {
  if (e.scale <= decimals) {
    const u128 factor = Power10(decimals - e.scale);
    if (e.units != 0 && factor != 0 && e.units > (~u128{0}) / factor) return std::nullopt;
    return e.units * factor;
  }
  const u128 divisor = Power10(e.scale - decimals);
  u128 q = e.units / divisor;
  const u128 r = e.units % divisor;
  if (r >= divisor / 2) ++q;
  return q;
}

// The expected bytes of a number in a field, when they can be worked out.
std::optional<std::string> ExpectedNumber(const Exact& e, int p, int d, bool real) {
  const int decimals = d < 0 ? 0 : d;
  const std::optional<u128> rounded = RoundedUnits(e, decimals);
  if (!rounded) return std::nullopt;
  std::string digits = Digits(*rounded);
  if (static_cast<int>(digits.size()) < decimals + 1) {
    digits.insert(0, static_cast<std::size_t>(decimals + 1) - digits.size(), '0');
  }
  std::string whole = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
  const std::string fraction = digits.substr(digits.size() - static_cast<std::size_t>(decimals));
  if (whole == "0") whole.clear();
  const int needed = static_cast<int>(whole.size()) + (e.negative ? 1 : 0);
  const std::string point = d < 0 ? "" : "." + fraction;
  const std::string sign = e.negative ? "-" : "";
  if (needed <= p) {
    const bool lone_zero = whole.empty() && needed < p;
    return std::string(static_cast<std::size_t>(p - needed - (lone_zero ? 1 : 0)), ' ') + sign +
           (lone_zero ? "0" : whole) + point;
  }
  if (needed - p <= 4 || !real) return "%" + sign + whole + point;
  // Seven significant digits of the exact value, halves away from zero.
  std::string all = Digits(e.units);
  int exponent = static_cast<int>(all.size()) - 1 - e.scale;
  if (all.size() > 7) {
    const bool up = all[7] >= '5';
    all.resize(7);
    if (up) {
      u128 seven = 0;
      for (char c : all) seven = seven * 10 + static_cast<unsigned>(c - '0');
      all = Digits(seven + 1);
      if (all.size() > 7) {
        all.resize(7);
        ++exponent;
      }
    }
  }
  all.resize(7, '0');
  const std::string exponent_digits = std::to_string(std::abs(exponent));
  return "%" + sign + all.substr(0, 1) + "." + all.substr(1) + (exponent < 0 ? "E-" : "E+") +
         (exponent_digits.size() < 2 ? "0" : "") + exponent_digits;
}

// ---------------------------------------------------------------------------

struct Item {
  enum class Kind { Text, Integer, Real } kind = Kind::Text;
  std::string text;
  std::int64_t integer = 0;
  float real = 0;
};

std::string DescribeItem(const Item& item) {
  switch (item.kind) {
    case Item::Kind::Text: return "text \"" + Shown(item.text) + "\"";
    case Item::Kind::Integer: return "integer " + std::to_string(item.integer);
    case Item::Kind::Real: {
      char shown[64];
      std::snprintf(shown, sizeof shown, "real %.9g (bits %08X)", static_cast<double>(item.real),
                     std::bit_cast<std::uint32_t>(item.real));
      return shown;
    }
  }
  return "";
}

struct Outcome {
  int error = 0;
  std::string bytes;
  bool operator==(const Outcome&) const = default;
};

Outcome Put(TemplateCursor& cursor, const Item& item) {
  Outcome out;
  try {
    switch (item.kind) {
      case Item::Kind::Text: out.bytes = cursor.PutText(item.text); break;
      case Item::Kind::Integer: out.bytes = cursor.PutInteger(item.integer); break;
      case Item::Kind::Real: out.bytes = cursor.PutReal(item.real); break;
    }
  } catch (const RunError& e) {
    out.error = e.number();
  }
  return out;
}

std::vector<Item> ParseItems(const std::vector<std::string>& lines) {
  std::vector<Item> items;
  for (std::size_t i = 1; i < lines.size() && items.size() < 64; ++i) {
    const std::string& line = lines[i];
    if (line.empty()) continue;
    const std::string rest = line.substr(1);
    Item item;
    switch (line[0]) {
      case 't':
        item.kind = Item::Kind::Text;
        item.text = rest;
        break;
      case 'i':
        item.kind = Item::Kind::Integer;
        item.integer = std::strtoll(rest.c_str(), nullptr, 10);
        break;
      case 'r':
        item.kind = Item::Kind::Real;
        item.real = std::strtof(rest.c_str(), nullptr);
        break;
      case 'x':
        item.kind = Item::Kind::Real;
        item.real = std::bit_cast<float>(static_cast<std::uint32_t>(std::strtoul(rest.c_str(), nullptr, 16)));
        break;
      default:
        continue;
    }
    items.push_back(item);
  }
  return items;
}

}  // namespace
}  // namespace xfersum::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace xfersum;
  using namespace xfersum::fuzz;
  const std::vector<std::string> lines =
      SplitAt(std::string_view(reinterpret_cast<const char*>(bytes), size), '\n');
  const std::string& tpl = lines[0];
  const std::vector<Item> items = ParseItems(lines);

  TemplateCursor cursor(tpl);
  TemplateCursor clean(tpl);  // gets only the items that succeed on `cursor`
  // The reference state: the pending field, if any.
  std::optional<Field> pending;

  for (const Item& item : items) {
    const Outcome got = Put(cursor, item);
    auto broken = [&](const std::string& what) {
      Fail(what + "\n  template \"" + Shown(tpl) + "\"\n  item " + DescribeItem(item) +
           "\n  gave " + (got.error ? "error " + std::to_string(got.error) : "\"" + Shown(got.bytes) + "\""));
    };

    // What the item must meet.
    std::string expected;
    Field field;
    if (pending) {
      field = *pending;
    } else {
      field = Scan(tpl, 0, expected);
    }
    const bool real = item.kind == Item::Kind::Real;
    const bool non_finite = real && !std::isfinite(item.real);
    int expected_error = 0;
    bool either_error = false;  // a text for a numeric field too long: 5 or 13
    if (field.length == 0) {
      expected_error = error::IllegalFunctionCall;
    } else if (field.numeric && field.length > 24) {
      expected_error = error::IllegalFunctionCall;
      either_error = item.kind == Item::Kind::Text;
    } else if (field.numeric != (item.kind != Item::Kind::Text)) {
      expected_error = error::TypeMismatch;
    } else if (non_finite) {
      expected_error = error::Overflow;
    }

    if (expected_error != 0) {
      const bool matches = got.error == expected_error ||
                           (either_error && got.error == error::TypeMismatch);
      if (!matches) broken("expected error " + std::to_string(expected_error));
      continue;
    }
    if (got.error != 0) broken("an item that fits its field failed");

    // The literal text before the field, the field, the literal text after.
    std::string after;
    const Field next = Scan(tpl, field.start + field.length, after);
    if (got.bytes.size() < expected.size() + after.size() ||
        got.bytes.compare(0, expected.size(), expected) != 0 ||
        got.bytes.compare(got.bytes.size() - after.size(), after.size(), after) != 0) {
      broken("the literal text around the field is not the template's");
    }
    const std::string laid_out =
        got.bytes.substr(expected.size(), got.bytes.size() - expected.size() - after.size());

    if (!field.numeric) {
      std::string filled = item.text.substr(0, field.length);
      filled.resize(field.length, ' ');
      if (laid_out != filled) broken("a text does not fill its field exactly");
    } else {
      const int width = field.p + (field.d >= 0 ? field.d + 1 : 0);
      if ((laid_out.empty() || laid_out[0] != '%') && static_cast<int>(laid_out.size()) != width) {
        broken("a number without the % form is not as wide as its field");
      }
      const std::optional<Exact> exact = real ? FromReal(item.real) : std::optional<Exact>(FromInteger(item.integer));
      if (exact) {
        const std::optional<std::string> want = ExpectedNumber(*exact, field.p, field.d, real);
        if (want && laid_out != *want) broken("the number should be \"" + *want + "\"");
      }
      if (real && std::fabs(item.real) <= 16777216.0f && item.real == std::trunc(item.real)) {
        const std::string as_integer =
            LayoutNumericInteger(static_cast<std::int64_t>(item.real), field.p, field.d);
        const std::string as_real = LayoutNumericReal(item.real, field.p, field.d);
        const bool exponent_form = as_real.find('E') != std::string::npos;
        if (!exponent_form && as_integer != as_real) {
          broken("an integral real is laid out unlike the integer \"" + as_integer + "\"");
        }
      }
    }

    // A call that failed before this one changed nothing.
    const Outcome clean_got = Put(clean, item);
    if (clean_got != got) broken("a failed item before this one changed the template state");

    if (next.length > 0) {
      pending = next;
    } else {
      pending.reset();
    }
  }
  return 0;
}
