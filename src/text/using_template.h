// Layout templates ("using" templates) of the bulletins: string fields
// (a backslash, blanks, a backslash) and numeric fields ("####", "###.#"),
// with literal text around them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xfersum {

// The template state of one statement: the template text, the scan
// position and the pending field. Each Put* lays out one item and returns
// the bytes to write: the literal text before the field (when no field was
// pending), the laid-out item, then the literal text up to the next field
// or to the template's end (after which the next item starts the template
// again from its beginning).
class TemplateCursor {
 public:
  explicit TemplateCursor(std::string_view tpl);

  std::string PutText(std::string_view text);  // StringField, else error 13
  std::string PutInteger(std::int64_t value);  // NumericField, else error 13
  std::string PutReal(float value);            // NumericField, else error 13

 private:
  struct Field;
  std::string template_;
  std::size_t scan_ = 0;
  bool pending_ = false;
  // Set by the scan when a field is pending.
  enum class Kind { String, Numeric } kind_ = Kind::String;
  std::size_t width_ = 0;     // string field width
  int positions_ = 0;         // numeric: positions before the point
  int decimals_ = -1;         // numeric: decimals, -1 when there is no point
  std::string ScanToField();  // writes literal text, makes the next field pending
  std::string AfterItem();
};

// Layout of a value in a numeric field with p positions before the point
// and d decimals (d < 0: no point). Exposed for tests.
std::string LayoutNumericInteger(std::int64_t value, int p, int d);
std::string LayoutNumericReal(float value, int p, int d);

}  // namespace xfersum
