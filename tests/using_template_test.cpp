// Layout templates: numeric layout, string fields, the scan of literal text
// around the fields, and the template errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "text/using_template.h"

namespace xfersum {
namespace {

// The run-time error number an operation raises, 0 when it raises none.
int ErrorNumber(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunError& e) {
    return e.number();
  }
  return 0;
}

TEST(LayoutNumericInteger, FitsOrOverflowsTheField) {
  struct Case {
    const char* name;
    std::int64_t value;
    int p;
    int d;
    std::string expected;
  };
  const Case cases[] = {
      {"5 in ####", 5, 4, -1, "   5"},
      {"0 in ####", 0, 4, -1, "   0"},
      {"-5 in ####", -5, 4, -1, "  -5"},
      {"1234 fills ####", 1234, 4, -1, "1234"},
      {"9999 fills ####", 9999, 4, -1, "9999"},
      {"10000 one wider", 10000, 4, -1, "%10000"},
      {"12345 in ####", 12345, 4, -1, "%12345"},
      {"32767 in ####", 32767, 4, -1, "%32767"},
      {"-1234 needs five", -1234, 4, -1, "%-1234"},
      {"12345 fills #####", 12345, 5, -1, "12345"},
      {"-32768 in #####", -32768, 5, -1, "%-32768"},
      // Four positions too many is the last that the "%" form covers for a
      // real; an integer keeps all its digits however wide it is.
      {"32767 in # (four over)", 32767, 1, -1, "%32767"},
      {"-32768 in # (five over)", -32768, 1, -1, "%-32768"},
      {"1234567 in #", 1234567, 1, -1, "%1234567"},
      {"0 in #", 0, 1, -1, "0"},
      {"integer with decimals", 12, 3, 1, " 12.0"},
      {"negative integer with decimals", -3, 2, 2, "-3.00"},
      {"integer in a 24-position field", 1, 20, 3, std::string(19, ' ') + "1.000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LayoutNumericInteger(c.value, c.p, c.d), c.expected) << "case: " << c.name;
  }
}

// Every integer that fits a field without a point stands right-aligned in
// it, its sign and digits after blanks: values of every length from one to
// nineteen digits, both signs, in fields of 1 to 21 positions.
TEST(LayoutNumericInteger, AFittingValueIsItsDigitsAfterBlanks) {
  std::vector<std::int64_t> values = {0, std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max()};
  for (std::int64_t v = 1; v <= std::numeric_limits<std::int64_t>::max() / 10; v *= 10) {
    for (const std::int64_t w : {v, v + 7, 2 * v - 1, 10 * v - 1}) {
      values.push_back(w);
      values.push_back(-w);
    }
  }
  for (const std::int64_t value : values) {
    // The digits, written out one at a time from the value.
    std::string text;
    for (std::uint64_t rest = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
         rest > 0 || text.empty(); rest /= 10) {
      text.insert(text.begin(), static_cast<char>('0' + rest % 10));
    }
    if (value < 0) text.insert(text.begin(), '-');
    for (int p = static_cast<int>(text.size()); p <= 21; ++p) {
      ASSERT_EQ(LayoutNumericInteger(value, p, -1), std::string(static_cast<std::size_t>(p) - text.size(), ' ') + text)
          << "value " << value << " in " << p << " positions";
    }
  }
}

// A real that fits its field, against the rule worked from the value's
// exact decimal expansion (which printf gives in full for a float):
// rounded once, halves away from zero, then blanks, the integer digits (a
// lone 0 for none), the point and the decimals. Values of every binary
// scale from 2^-40 to 2^26, both signs, some a half away from a rounding
// point, in fields of 1 to 10 positions with 0 to 9 decimals or none.
TEST(LayoutNumericReal, AFittingValueIsItsExactValueRoundedOnce) {
  std::vector<float> values = {0.0f, -0.0f, 100.0f, 99.95f, 0.05f, 0.45f, 8388607.5f, 8388608.0f};
  for (float v = 1.0f / 1099511627776.0f; v < 1e8f; v *= 1.7f) {
    for (const float w : {v, std::nextafter(v, 0.0f), v * 3.0f / 7.0f, std::round(v) + 0.5f}) {
      values.push_back(w);
      values.push_back(-w);
    }
  }
  for (const float value : values) {
    char exact[256];
    std::snprintf(exact, sizeof exact, "%.160f", static_cast<double>(std::fabs(value)));
    const std::string digits(exact);
    const std::size_t point = digits.find('.');
    for (int d = -1; d <= 9; ++d) {
      const std::size_t kept = static_cast<std::size_t>(d < 0 ? 0 : d);
      // The kept digits as one number, one raised when the first dropped
      // digit is 5 or more.
      std::string number = digits.substr(0, point) + digits.substr(point + 1, kept);
      if (digits[point + 1 + kept] >= '5') {
        std::size_t i = number.size();
        while (i > 0 && number[i - 1] == '9') number[--i] = '0';
        if (i == 0) {
          number.insert(number.begin(), '1');
        } else {
          ++number[i - 1];
        }
      }
      std::string whole = number.substr(0, number.size() - kept);
      whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
      const bool negative = value < 0.0f;
      const std::size_t needed = whole.size() + (negative ? 1 : 0);
      for (int p = 1; p <= 10; ++p) {
        const auto positions = static_cast<std::size_t>(p);
        if (needed > positions) continue;
        const bool lone_zero = whole.empty() && needed < positions;
        std::string expected(positions - needed - (lone_zero ? 1 : 0), ' ');
        if (negative) expected += '-';
        expected += lone_zero ? "0" : whole;
        if (d >= 0) expected += "." + number.substr(number.size() - kept);
        ASSERT_EQ(LayoutNumericReal(value, p, d), expected) << exact << " in " << p << " positions, " << d << " decimals";
      }
    }
  }
}

TEST(LayoutNumericReal, RoundsTheExactBinaryValueHalvesAwayFromZero) {
  struct Case {
    const char* name;
    float value;
    int p;
    int d;
    std::string expected;
  };
  const Case cases[] = {
      {"100", 100.0f, 3, 1, "100.0"},
      {"12.25 held exactly, half up", 12.25f, 3, 1, " 12.3"},
      {"12.24", 12.24f, 3, 1, " 12.2"},
      {"12.35f lies above 12.35", 12.35f, 3, 1, " 12.4"},
      {"one third", 33.333332f, 3, 1, " 33.3"},
      {"two thirds", 66.66667f, 3, 1, " 66.7"},
      {"0.5", 0.5f, 3, 1, "  0.5"},
      {"0.05f lies above 0.05", 0.05f, 3, 1, "  0.1"},
      {"0.04", 0.04f, 3, 1, "  0.0"},
      // 0.45f is 0.449999988..., so it rounds down; rounding a shorter
      // decimal text "0.45" a second time would give 0.5.
      {"0.45f lies below 0.45", 0.45f, 3, 1, "  0.4"},
      {"0.15f lies above 0.15", 0.15f, 3, 1, "  0.2"},
      {"zero", 0.0f, 3, 1, "  0.0"},
      {"negative zero is zero", -0.0f, 3, 1, "  0.0"},
      {"carry into a new digit", 99.96f, 3, 1, "100.0"},
      {"one in sixteen", 6.25f, 3, 1, "  6.3"},
      {"negative", -12.25f, 3, 1, "-12.3"},
      {"negative below one", -0.5f, 3, 1, " -0.5"},
      {"negative rounding to zero keeps its sign", -0.04f, 3, 1, " -0.0"},
      {"no room for the zero", -0.5f, 1, 1, "-.5"},
      {"zero fits before the point", 0.5f, 1, 1, "0.5"},
      // Halves go away from zero, not to the even neighbour.
      {"2.5 in ####", 2.5f, 4, -1, "   3"},
      {"0.5 in ####", 0.5f, 4, -1, "   1"},
      {"-2.5 in ####", -2.5f, 4, -1, "  -3"},
      {"0.49 in ####", 0.49f, 4, -1, "   0"},
      {"two decimals", 1.005f, 2, 2, " 1.00"},  // 1.00499999...
      {"one over", 1000.0f, 3, 1, "%1000.0"},
      {"-100 one over", -100.0f, 3, 1, "%-100.0"},
      {"four over", 1234567.0f, 3, 1, "%1234567.0"},
      {"rounding makes it wider", 999.96f, 3, 1, "%1000.0"},
      {"eight positions", 12345678.0f, 3, 1, "%1.234568E+07"},
      {"seven digits and a sign", -1234567.0f, 3, 1, "%-1.234567E+06"},
      {"seventh digit rounded up", 123456.75f, 1, 1, "%1.234568E+05"},
      {"largest float", 3.4028235e38f, 3, 1, "%3.402823E+38"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LayoutNumericReal(c.value, c.p, c.d), c.expected) << "case: " << c.name;
  }
}

// Reals of every binary exponent from 2^-80 to 2^36, each laid out in two
// templates, against the exact decimal value that printf gives for the
// same number (glibc writes every digit of it), rounded here by the rule:
// halves away from zero, the sign decided before rounding, a zero integer
// part written as 0 where there is room.
TEST(LayoutNumericReal, EveryExponentGivesTheExactValueRounded) {
  const auto expected = [](float value, int p, int d) {
    char exact[512];
    std::snprintf(exact, sizeof exact, "%.200f", static_cast<double>(value));
    std::string text = exact;
    const bool negative = text[0] == '-';
    if (negative) text.erase(0, 1);
    const std::size_t point = text.find('.');
    std::string digits = text.substr(0, point) + text.substr(point + 1, static_cast<std::size_t>(d));
    const bool up = text[point + 1 + static_cast<std::size_t>(d)] >= '5';
    if (up) {
      std::size_t i = digits.size();
      while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
      if (i == 0) {
        digits.insert(0, "1");
      } else {
        ++digits[i - 1];
      }
    }
    std::string whole = digits.substr(0, digits.size() - static_cast<std::size_t>(d));
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    const int n = static_cast<int>(whole.size()) + (negative ? 1 : 0);
    const bool lone_zero = whole.empty() && n < p;
    std::string out(static_cast<std::size_t>(p - n - (lone_zero ? 1 : 0)), ' ');
    if (negative) out += '-';
    out += lone_zero ? "0" : whole;
    return out + "." + digits.substr(digits.size() - static_cast<std::size_t>(d));
  };
  const std::uint32_t mantissas[] = {1, 3, 0x800000, 0xFFFFFF, 0xABCDEF, 0x9249F1};
  for (int exponent = -80; exponent <= 12; ++exponent) {
    for (const std::uint32_t mantissa : mantissas) {
      for (const float sign : {1.0f, -1.0f}) {
        const float value = sign * std::ldexp(static_cast<float>(mantissa), exponent);
        for (const int d : {2, 9}) {
          EXPECT_EQ(LayoutNumericReal(value, 12, d), expected(value, 12, d))
              << "mantissa " << mantissa << " exponent " << exponent << " d " << d;
        }
      }
    }
  }
}

// One item of a statement and the bytes its Put call returns.
struct Item {
  enum class Kind { Text, Integer, Real } kind;
  std::string text;
  std::int64_t integer = 0;
  float real = 0;
  std::string expected;
};

Item Text(std::string text, std::string expected) {
  return {Item::Kind::Text, std::move(text), 0, 0, std::move(expected)};
}
Item Integer(std::int64_t value, std::string expected) {
  return {Item::Kind::Integer, "", value, 0, std::move(expected)};
}
Item Real(float value, std::string expected) {
  return {Item::Kind::Real, "", 0, value, std::move(expected)};
}

std::string Put(TemplateCursor& cursor, const Item& item) {
  std::string out;
  switch (item.kind) {
    case Item::Kind::Text: cursor.PutText(item.text, out); break;
    case Item::Kind::Integer: cursor.PutInteger(item.integer, out); break;
    case Item::Kind::Real: cursor.PutReal(item.real, out); break;
  }
  return out;
}

const std::string Esc = "\x1b";
const std::string DateField = "\\      \\";  // width 8

TEST(TemplateCursor, WritesLiteralTextAroundEachField) {
  struct Case {
    const char* name;
    std::string tpl;
    std::vector<Item> items;
    std::size_t line_length = 0;  // of the whole statement; 0: not checked
  };
  const Case cases[] = {
      {"row totals", "| ####  #### ",
       {Integer(12, "|   12  "), Integer(3, "   3 ")}},
      {"grand totals", "| #### ##### ",
       {Integer(1234, "| 1234 "), Integer(12345, "12345 ")}},
      {"too wide pushes the literal text right", "| ####  #### ",
       {Integer(10000, "| %10000  "), Integer(-5, "  -5 ")}},
      {"percent 12.25", "###.#% ", {Real(12.25f, " 12.3% ")}, 7},
      {"percent 100", "###.#% ", {Real(100.0f, "100.0% ")}, 7},
      {"percent 0", "###.#% ", {Real(0.0f, "  0.0% ")}, 7},
      {"date header",
       "Conference      " + DateField + "     " + DateField + "     " + DateField + "     " +
           DateField + "  || 4 DAY TOTAL",
       {Text("09-18-26", "Conference      09-18-26     "), Text("09-19-26", "09-19-26     "),
        Text("09-20-26", "09-20-26     "), Text("09-21-26", "09-21-26  || 4 DAY TOTAL")},
       79},
      {"coloured template", Esc + "[0;31;47m| ####  #### " + Esc + "[0m",
       {Integer(12, Esc + "[0;31;47m|   12  "), Integer(3, "   3 " + Esc + "[0m")}},
      {"coloured percent template", Esc + "[0;31;47m###.#% ",
       {Real(6.25f, Esc + "[0;31;47m  6.3% ")}},
      {"name padded", "\\          \\", {Text("   TOTALS", "   TOTALS   ")}},
      {"name cut", "\\          \\", {Text("ABCDEFGHIJKLMN", "ABCDEFGHIJKL")}},
      {"empty text", "[\\  \\]", {Text("", "[    ]")}},
      {"two backslashes are a field of width 2", "<\\\\>", {Text("xyz", "<xy>")}},
      {"a lone backslash is literal", "a\\b ## c", {Integer(7, "a\\b  7 c")}},
      {"a point without a # after it is literal", "Total ####.", {Integer(5, "Total    5.")}},
      {"24 positions", std::string(20, '#') + ".###", {Real(0.5f, std::string(19, ' ') + "0.500")}},
      {"more items than fields restart the template", "<##>",
       {Integer(1, "< 1>"), Integer(2, "< 2>"), Integer(3, "< 3>")}},
      {"restart after the last of two fields", "A## B## C",
       {Integer(1, "A 1 B"), Integer(2, " 2 C"), Integer(3, "A 3 B")}},
      {"mixed kinds", "\\    \\|###.#|",
       {Text("GENERAL", "GENERA|"), Real(33.333332f, " 33.3|"), Text("A", "A     |")}},
  };
  for (const Case& c : cases) {
    TemplateCursor cursor;
    cursor.Start(c.tpl);
    std::string line;
    for (std::size_t k = 0; k < c.items.size(); ++k) {
      const std::string out = Put(cursor, c.items[k]);
      EXPECT_EQ(out, c.items[k].expected) << "case: " << c.name << ", item " << k + 1;
      line += out;
    }
    if (c.line_length != 0) {
      EXPECT_EQ(line.size(), c.line_length) << "case: " << c.name;
    }
  }
}

TEST(TemplateCursor, RowTotalsLineIsThirteenBytes) {
  TemplateCursor cursor;
  cursor.Start("| ####  #### ");
  std::string line;
  cursor.PutInteger(12, line);
  cursor.PutInteger(3, line);
  EXPECT_EQ(line, std::string("|   12     3 "));
  EXPECT_EQ(line.size(), 13u);
}

TEST(TemplateCursor, RaisesTemplateErrors) {
  struct Case {
    const char* name;
    std::string tpl;
    std::vector<Item> good;  // items that succeed first
    Item bad;
    int error;
  };
  const std::string too_long(25, '#');
  const Case cases[] = {
      {"no field, number", "no fields here", {}, Integer(1, ""), 5},
      {"no field, text", "| -- |", {}, Text("x", ""), 5},
      {"empty template", "", {}, Real(1.0f, ""), 5},
      {"25 #", too_long, {}, Integer(1, ""), 5},
      {"25 positions with the point", std::string(21, '#') + ".###", {}, Real(1.0f, ""), 5},
      {"too long field after a good one", "## " + too_long, {Integer(1, " 1 ")}, Integer(2, ""), 5},
      {"text for a numeric field", "####", {}, Text("12", ""), 13},
      {"integer for a string field", "\\  \\", {}, Integer(12, ""), 13},
      {"real for a string field", "\\  \\", {}, Real(1.5f, ""), 13},
      {"second field of the other kind", "\\  \\ ####", {Text("ab", "ab   ")}, Text("cd", ""), 13},
  };
  for (const Case& c : cases) {
    TemplateCursor cursor;
    cursor.Start(c.tpl);
    for (const Item& item : c.good) EXPECT_EQ(Put(cursor, item), item.expected) << "case: " << c.name;
    EXPECT_EQ(ErrorNumber([&] { Put(cursor, c.bad); }), c.error) << "case: " << c.name;
  }
}

// A row of integers in one call gives the bytes of one call per item: the
// whole template at once where every value fits a field without a point,
// item by item otherwise, from wherever the cursor stands. An item that
// fails leaves the items before it appended and its field pending.
TEST(TemplateCursor, IntegerRowsAsItemByItem) {
  struct Case {
    const char* name;
    std::string tpl;
    std::vector<std::int64_t> before;  // items put one at a time first
    std::vector<std::int32_t> row;
    std::string expected;  // of the row
    int error;
    std::int64_t after;  // an item put once the row is done
    std::string after_expected;  // after a failed row: a text put instead
  };
  const Case cases[] = {
      {"a row of four", "|  #### ####  | #### ####  |", {}, {3, 12, 0, 5},
       "|     3   12  |    0    5  |", 0, 7, "|     7 "},
      {"signs and the widest fitting", "| ####  #### ", {}, {-999, 9999}, "| -999  9999 ", 0, 1, "|    1  "},
      {"a value too wide", "| ####  #### ", {}, {10000, -5}, "| %10000    -5 ", 0, 1, "|    1  "},
      {"a field with a point", "## ##.#", {}, {1, 2}, " 1  2.0", 0, 3, " 3 "},
      {"fewer values than fields", "A## B## C", {}, {1}, "A 1 B", 0, 2, " 2 C"},
      {"more values than fields", "<##>", {}, {1, 2}, "< 1>< 2>", 0, 3, "< 3>"},
      {"from the middle of the template", "A## B## C", {7}, {1, 2}, " 1 CA 2 B", 0, 3, " 3 C"},
      {"a string field among them", "## \\  \\", {}, {1, 2}, " 1 ", 13, 0, "ab  "},
      {"a field of 25 positions", "| " + std::string(25, '#'), {}, {1}, "", 5, 0, ""},
  };
  for (const Case& c : cases) {
    TemplateCursor cursor;
    cursor.Start(c.tpl);
    std::string out;
    for (const std::int64_t value : c.before) cursor.PutInteger(value, out);
    out = "held";  // what the output held before the row
    EXPECT_EQ(ErrorNumber([&] { cursor.PutIntegers(c.row, out); }), c.error) << "case: " << c.name;
    EXPECT_EQ(out, "held" + c.expected) << "case: " << c.name;
    out.clear();
    if (c.error == 0) {
      cursor.PutInteger(c.after, out);
    } else if (!c.after_expected.empty()) {
      cursor.PutText("ab", out);
    }
    EXPECT_EQ(out, c.after_expected) << "case: " << c.name;
  }
}

TEST(TemplateCursor, FailedItemLeavesTheFieldPending) {
  TemplateCursor cursor;
  cursor.Start("[\\  \\] ####");
  std::string out;
  EXPECT_EQ(ErrorNumber([&] { cursor.PutInteger(1, out); }), 13);
  cursor.PutText("ab", out);
  EXPECT_EQ(ErrorNumber([&] { cursor.PutText("cd", out); }), 13);
  cursor.PutInteger(5, out);
  EXPECT_EQ(out, "[ab  ]    5");
}

// A real that cannot be laid out (error 6) leaves the bytes and the
// pending field as they were, behind a field of another kind as well.
TEST(TemplateCursor, RealThatCannotBeLaidOutLeavesTheFieldPending) {
  TemplateCursor cursor;
  cursor.Start("[\\  \\] ###.#|");
  std::string out;
  cursor.PutText("ab", out);
  ASSERT_EQ(out, "[ab  ] ");
  EXPECT_EQ(ErrorNumber([&] { cursor.PutReal(std::numeric_limits<float>::infinity(), out); }), 6);
  EXPECT_EQ(ErrorNumber([&] { cursor.PutReal(std::numeric_limits<float>::quiet_NaN(), out); }), 6);
  EXPECT_EQ(out, "[ab  ] ");
  cursor.PutReal(-0.5f, out);
  EXPECT_EQ(out, "[ab  ]  -0.5|");
}

}  // namespace
}  // namespace xfersum

namespace xfersum {
namespace {

// A percentage from 0 to 100 always takes the template's seven bytes.
TEST(TemplateCursor, PercentTemplateIsSevenBytesFromZeroToHundred) {
  for (int hundredths = 0; hundredths <= 10000; ++hundredths) {
    const float value = static_cast<float>(hundredths) / 100.0f;
    TemplateCursor cursor;
    cursor.Start("###.#% ");
    std::string out;
    cursor.PutReal(value, out);
    EXPECT_EQ(out.size(), 7u) << value;
  }
}

}  // namespace
}  // namespace xfersum
