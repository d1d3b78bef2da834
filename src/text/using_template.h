// Layout templates ("using" templates) of the bulletins: string fields
// (a backslash, blanks, a backslash) and numeric fields ("####", "###.#"),
// with literal text around them.
//
// The language, as far as the program's templates use it:
//   - a string field is a backslash, zero or more blanks and a backslash;
//     its width counts both backslashes. A backslash that does not start
//     such a run is literal text.
//   - a numeric field is a run of p "#" (p >= 1), optionally followed by
//     "." and d further "#". A "." belongs to the field only when a "#"
//     follows it ("####." is a field and a literal full stop). A field of
//     more than 24 positions, its point included, is error 5, raised when
//     an item comes for it.
//   - every other byte is literal text, written as it is (the escape byte
//     of a colour sequence included).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xfersum {

// The template state of one statement: the template text, the scan
// position and the pending field. Each Put* lays out one item and returns
// the bytes to write: the literal text before the field (when no field was
// pending), the laid-out item, then the literal text up to the next field
// or to the template's end (after which the next item starts the template
// again from its beginning). A template without any field is error 5 at
// the first item; an item of the wrong kind for the pending field is
// error 13. A call that throws returns nothing and leaves the state as it
// was before the call.
class TemplateCursor {
 public:
  explicit TemplateCursor(std::string_view tpl);

  std::string PutText(std::string_view text);  // StringField, else error 13
  std::string PutInteger(std::int64_t value);  // NumericField, else error 13
  std::string PutReal(float value);            // NumericField, else error 13

 private:
  struct Field {
    enum class Kind { String, Numeric } kind = Kind::String;
    std::size_t start = 0;   // position of its first byte in the template
    std::size_t length = 0;  // bytes it covers in the template
    int positions = 0;       // numeric: "#" before the point
    int decimals = -1;       // numeric: "#" after the point, -1 without point
  };

  // The field that begins at `at`, if one does; Field::length is 0 if not.
  Field FieldAt(std::size_t at) const;
  // Appends the literal text from `from` up to the next field to `out`;
  // returns that field, or a Field of length 0 at the template's end.
  Field ScanFrom(std::size_t from, std::string& out) const;
  // The pending field for the next item, scanning from the template's start
  // (writing its leading literal text to `out`) when none is pending.
  Field Pending(Field::Kind kind, std::string& out) const;
  // Appends the literal text behind `field` and makes the next field pending.
  void Advance(const Field& field, std::string& out);

  std::string template_;
  bool pending_ = false;
  Field field_;  // the pending field, when pending_
};

// Layout of a value in a numeric field with p positions before the point
// and d decimals (d < 0: no point). The value is rounded to d decimals
// (none without a point), halves away from zero, on the exact value of the
// number. It takes p bytes before the point when its sign and integer
// digits fit; one to four positions too many give "%" and the number
// without leading blanks. An integer is always written with all its digits
// after the "%", however many positions it needs.
std::string LayoutNumericInteger(std::int64_t value, int p, int d);
// As LayoutNumericInteger. A real that needs five or more positions beyond
// the field is written as "%", "-" for a negative value, then its value
// rounded to seven significant digits (halves away from zero) in the form
// D.DDDDDDE+XX: one digit, ".", six digits, "E", the sign of the exponent
// and at least two exponent digits (12345678 gives "%1.234568E+07"). An
// infinity or NaN, which no arithmetic of the program produces, is error 6.
std::string LayoutNumericReal(float value, int p, int d);

}  // namespace xfersum
