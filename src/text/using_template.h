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

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xfersum {

// The template state of one statement: the template text, its fields
// (found once, when the template is set), and the pending field. Each Put*
// but PutIntegers (a run of them) lays out one item and appends the bytes
// to write to `out`: the literal text before the field (when no field was
// pending), the laid-out item, then the literal text up to the next field
// or to the template's end (after which the next item starts the template
// again from its beginning). A template without any field is error 5 at
// the first item; an item of the wrong kind for the pending field is error
// 13. A call that raises a layout or template error (5, 6 or 13) appends
// nothing and leaves the state as it was before the call (PutIntegers, a
// run of items: the items before the one that throws).
class TemplateCursor {
 public:
  // The items that follow are laid out by `tpl`, from its beginning. A
  // text set again shortly after keeps the fields found before.
  void Start(std::string_view tpl);

  void PutText(std::string_view text, std::string& out);  // StringField, else error 13
  void PutInteger(std::int64_t value, std::string& out);  // NumericField, else error 13
  void PutReal(float value, std::string& out);            // NumericField, else error 13
  // One integer per item, as PutInteger for each in turn: an item that
  // throws leaves the items before it appended and its field pending. A
  // whole row of a template of numeric fields without a point, from its
  // beginning, is laid out at once when every value fits its field: the
  // template with the numbers written over their fields.
  void PutIntegers(std::span<const std::int32_t> values, std::string& out);

 private:
  struct Field {
    enum class Kind { String, Numeric } kind = Kind::String;
    std::size_t start = 0;   // position of its first byte in the template
    std::size_t length = 0;  // bytes it covers in the template
    int positions = 0;       // numeric: "#" before the point
    int decimals = -1;       // numeric: "#" after the point, -1 without point
  };

  // The field of `tpl` that begins at `at`, if one does; Field::length is
  // 0 if not.
  static Field FieldAt(std::string_view tpl, std::size_t at);
  // The field the next item goes into, checked for `kind`.
  const Field& Pending(Field::Kind kind) const;
  // Whether a numeric item may go into the field (a longer one is error 5).
  static constexpr std::size_t MaxNumericFieldLength = 24;
  static bool TakesNumbers(const Field& field) {
    return field.kind == Field::Kind::Numeric && field.length <= MaxNumericFieldLength;
  }
  // Appends the bytes that go with the pending field's item: the literal
  // text before the field (when it is the first of the template), the
  // field's own bytes, for the item to be laid out over, and the literal
  // text behind it; then makes the next field pending. Returns where the
  // field's bytes stand in `out`.
  std::size_t Append(std::string& out);

  // A template and its fields, in the order they stand. The last few
  // templates set are kept: a bulletin row takes turns with three.
  struct Parsed {
    std::string text;
    std::vector<Field> fields;
  };
  static constexpr std::size_t KeptTemplates = 4;
  std::array<Parsed, KeptTemplates> kept_;
  std::size_t kept_count_ = 0;
  std::size_t next_kept_ = 0;  // the one a new template replaces
  std::size_t current_ = KeptTemplates;  // the template set, of kept_
  std::size_t next_ = 0;  // the field of the next item; 0: the template starts again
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
