// The field reader on arbitrary bytes.
//
// Input: the first byte k gives the length of a read script, 1 + k % 16
// bytes that follow it; each of them is one operation (b % 4: 0 and 3 a
// text read, 1 an integer read, 2 the end-of-file test). Then one stretch
// byte s: from 240 on, the second byte of the file is repeated to make a
// run of 32758 + s % 16 bytes, so that fields at the length limit come
// within reach of small inputs (such a file is read in blocks of some
// thousand bytes instead of the small ones, which would make it slow). The rest of the input is the file. The script is
// repeated until a read fails.
//
// Properties, for every input:
//   - a text read gives a field of at most 32766 bytes or fails with 5 or
//     62; an integer read gives a value or fails with 6 or 62;
//   - every read that gives a field consumes at least one byte, so the
//     reads end; the bytes the reads consume, taken in order, are exactly
//     the file's data from its start (what the log copy relies on);
//   - the end-of-file test is true exactly when the data are used up, and
//     a read right after a true test fails with 62;
//   - the trace (fields, values, errors, bytes consumed) is the same with
//     blocks of one byte, of a few bytes and of the usual size, and the
//     same as that of a plain byte-by-byte reading of the field rules kept
//     here, apart from the reader.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "fakes.h"
#include "fuzz_check.h"
#include "text/channels.h"
#include "text/field_reader.h"

namespace xfersum::fuzz {
namespace {

enum class Op { Text, Integer, AtEnd };

struct Step {
  Op op = Op::Text;
  int error = 0;  // 0: the operation gave its result
  std::string text;
  std::int16_t value = 0;
  bool at_end = false;
  std::size_t consumed = 0;  // bytes consumed by all operations so far (0 after a failure)

  bool operator==(const Step&) const = default;
};

std::string Describe(const Step& s) {
  std::string out = s.op == Op::Text ? "text" : s.op == Op::Integer ? "integer" : "at-end";
  if (s.error != 0) {
    out += " error " + std::to_string(s.error);
  } else if (s.op == Op::Text) {
    out += " \"" + Shown(s.text) + "\"";
  } else if (s.op == Op::Integer) {
    out += " " + std::to_string(s.value);
  } else {
    out += s.at_end ? " true" : " false";
  }
  return out + " @" + std::to_string(s.consumed);
}

std::string DescribeTrace(const std::vector<Step>& trace) {
  std::string out;
  for (const Step& s : trace) out += "  " + Describe(s) + "\n";
  return out;
}

// The file's data: its bytes up to the first byte 26.
std::string DataOf(const std::string& file) { return file.substr(0, file.find('\x1a')); }

// ---------------------------------------------------------------------------
// The field rules, one byte at a time, straight from their description.

class RuleReader {
 public:
  explicit RuleReader(std::string data) : data_(std::move(data)) {}

  std::size_t position() const { return pos_; }
  bool AtEnd() const { return pos_ >= data_.size(); }

  std::string ReadText() {
    SkipBlanks();
    if (AtEnd()) throw RunError(error::InputPastEndOfFile);
    if (Peek() == '"') return Quoted();
    return Unquoted();
  }

  std::int16_t ReadInteger() {
    SkipBlanks();
    if (AtEnd()) throw RunError(error::InputPastEndOfFile);
    std::string collected;
    int previous = -1;  // the byte consumed before, for "a CR directly after an LF"
    int terminator = -1;
    while (!AtEnd()) {
      const int c = Peek();
      if (c == ',' || c == ' ' || (c == '\r' && previous != '\n')) {
        terminator = c;
        ++pos_;
        break;
      }
      ++pos_;
      if (c == 0 || c == '\r') {  // NUL, or CR right after LF: dropped
        previous = c;
        continue;
      }
      collected.push_back(static_cast<char>(c));
      previous = c;
    }
    if (terminator == '\r') {
      if (Peek() == '\n') ++pos_;
    } else if (terminator == ' ') {
      SkipBlanks();
      if (Peek() == ',') {
        ++pos_;
      } else if (Peek() == '\r') {
        ++pos_;
        if (Peek() == '\n') ++pos_;
      }
    }
    return NumberOf(collected);
  }

 private:
  int Peek() const { return AtEnd() ? -1 : static_cast<unsigned char>(data_[pos_]); }
  void SkipBlanks() {
    while (Peek() == ' ') ++pos_;
  }

  std::string Quoted() {
    ++pos_;  // the opening quote, which counts toward the limit
    std::string field;
    while (!AtEnd() && Peek() != '"') {
      const int c = Peek();
      ++pos_;
      if (c == 0) continue;
      if (field.size() + 1 + 1 > MaxFieldLength) throw RunError(error::IllegalFunctionCall);
      field.push_back(static_cast<char>(c));
    }
    if (!AtEnd()) ++pos_;  // the closing quote
    SkipBlanks();
    if (Peek() == ',') {
      ++pos_;
    } else if (Peek() == '\r') {
      ++pos_;
      if (Peek() == '\n') ++pos_;
    }
    return field;
  }

  std::string Unquoted() {
    std::string collected;
    while (!AtEnd()) {
      const int c = Peek();
      ++pos_;
      if (c == ',') break;
      if (c == '\r') {  // a CR that does not follow an LF (those go with the LF)
        if (Peek() == '\n') ++pos_;
        break;
      }
      if (c == '\n') {
        if (Peek() == '\r') ++pos_;
        continue;
      }
      if (c == 0) continue;
      if (collected.size() + 1 > MaxFieldLength) throw RunError(error::IllegalFunctionCall);
      collected.push_back(static_cast<char>(c));
    }
    std::size_t begin = 0;
    while (begin < collected.size() && (collected[begin] == ' ' || collected[begin] == '\t')) {
      ++begin;
    }
    std::string field = collected.substr(begin);
    if (!field.empty() && field[0] == '"') {
      const std::size_t close = field.find('"', 1);
      return field.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    while (!field.empty() && field.back() == ' ') field.pop_back();
    return field;
  }

  // Leading blanks, tabs and LFs skipped; sign, digits, point, digits,
  // exponent letter, sign, digits, with tabs and LFs between them ignored.
  static std::int16_t NumberOf(const std::string& field) {
    std::size_t i = 0;
    auto ignored = [&] {
      while (i < field.size() && (field[i] == '\t' || field[i] == '\n')) ++i;
    };
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t' || field[i] == '\n')) ++i;
    std::string number;
    auto digits = [&] {
      bool any = false;
      while (i < field.size() && field[i] >= '0' && field[i] <= '9') {
        number += field[i++];
        any = true;
        ignored();
      }
      return any;
    };
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
      number += field[i++];
      ignored();
    }
    bool mantissa = digits();
    if (i < field.size() && field[i] == '.') {
      number += field[i++];
      ignored();
      mantissa = digits() || mantissa;
    }
    if (!mantissa) return 0;
    if (i < field.size() && std::string("EeDd").find(field[i]) != std::string::npos) {
      const std::string before = number;
      number += 'e';
      ++i;
      ignored();
      if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        number += field[i++];
        ignored();
      }
      if (!digits()) number = before;
    }
    const double value = std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(value)) throw RunError(error::Overflow);
    const double rounded = std::nearbyint(value);
    if (rounded < -32768.0 || rounded > 32767.0) throw RunError(error::Overflow);
    return static_cast<std::int16_t>(rounded);
  }

  std::string data_;
  std::size_t pos_ = 0;
};

// ---------------------------------------------------------------------------

struct Script {
  std::vector<Op> ops;
  bool reads = false;
};

// Runs the script until a read fails (or once through when it holds no
// read). `step` does one operation and fills the result fields of a Step.
template <typename DoStep>
std::vector<Step> RunScript(const Script& script, std::size_t data_size, DoStep step) {
  std::vector<Step> trace;
  const std::size_t passes = script.reads ? data_size + 2 : 1;
  for (std::size_t pass = 0; pass < passes; ++pass) {
    for (Op op : script.ops) {
      Step s;
      s.op = op;
      step(s);
      trace.push_back(s);
      if (s.error != 0) return trace;
    }
  }
  if (script.reads) {
    Fail("reads did not end: " + std::to_string(trace.size()) + " operations on " +
         std::to_string(data_size) + " data bytes");
  }
  return trace;
}

std::vector<Step> ReaderTrace(const std::string& file, const Script& script,
                              std::size_t block_size, std::string& consumed) {
  testing::MemoryFileSystem files;
  files.files["data"] = file;
  Channels channels(files);
  channels.set_read_block_size(block_size);
  FieldReader reader(channels);
  reader.OpenForReading("data", 1);
  consumed.clear();
  reader.SetCapture(&consumed);
  return RunScript(script, DataOf(file).size(), [&](Step& s) {
    try {
      switch (s.op) {
        case Op::Text: s.text = reader.ReadText(1); break;
        case Op::Integer: s.value = reader.ReadInteger(1); break;
        case Op::AtEnd: s.at_end = reader.AtEnd(1); break;
      }
      s.consumed = consumed.size();
    } catch (const RunError& e) {
      s.error = e.number();  // how far a failed read got is not compared
    }
  });
}

std::vector<Step> RuleTrace(const std::string& file, const Script& script) {
  RuleReader reader(DataOf(file));
  return RunScript(script, DataOf(file).size(), [&](Step& s) {
    try {
      switch (s.op) {
        case Op::Text: s.text = reader.ReadText(); break;
        case Op::Integer: s.value = reader.ReadInteger(); break;
        case Op::AtEnd: s.at_end = reader.AtEnd(); break;
      }
      s.consumed = reader.position();
    } catch (const RunError& e) {
      s.error = e.number();
    }
  });
}

void CheckTrace(const std::vector<Step>& trace, const std::string& data, const std::string& consumed) {
  // Messages are built only for a failure: traces can be long.
  auto broken = [&](const std::string& what) { Fail(what + ":\n" + DescribeTrace(trace)); };
  if (consumed.size() > data.size() || data.compare(0, consumed.size(), consumed) != 0) {
    broken("the consumed bytes are not the data's first bytes");
  }
  std::size_t before = 0;
  bool previous_at_end = false;
  for (const Step& s : trace) {
    switch (s.op) {
      case Op::Text:
        if (s.error != 0 && s.error != error::IllegalFunctionCall &&
            s.error != error::InputPastEndOfFile) {
          broken("text read failed with " + std::to_string(s.error));
        }
        if (s.error == 0 && s.text.size() > MaxFieldLength) broken("text field too long");
        break;
      case Op::Integer:
        if (s.error != 0 && s.error != error::Overflow && s.error != error::InputPastEndOfFile) {
          broken("integer read failed with " + std::to_string(s.error));
        }
        break;
      case Op::AtEnd:
        if (s.error != 0) broken("end-of-file test failed");
        if (s.at_end != (s.consumed == data.size())) broken("end-of-file test does not match the data left");
        break;
    }
    if (s.op != Op::AtEnd) {
      if (s.error == 0 && s.consumed <= before) broken("a read gave a field and consumed nothing");
      if (previous_at_end && s.error != error::InputPastEndOfFile) {
        broken("a read after a true end test did not fail with 62");
      }
    }
    previous_at_end = s.op == Op::AtEnd && s.at_end;
    if (s.error == 0) before = s.consumed;
  }
}

}  // namespace
}  // namespace xfersum::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace xfersum;
  using namespace xfersum::fuzz;
  if (size == 0) return 0;
  const std::size_t script_length = 1 + bytes[0] % 16;
  if (size < 2 + script_length) return 0;
  Script script;
  for (std::size_t i = 0; i < script_length; ++i) {
    const int code = bytes[1 + i] % 4;
    const Op op = code == 1 ? Op::Integer : code == 2 ? Op::AtEnd : Op::Text;
    script.ops.push_back(op);
    script.reads = script.reads || op != Op::AtEnd;
  }
  const unsigned stretch = bytes[1 + script_length];
  std::string file(reinterpret_cast<const char*>(bytes) + 2 + script_length,
                   size - 2 - script_length);
  const bool stretched = stretch >= 240 && file.size() >= 2;
  if (stretched) file = file.substr(0, 1) + std::string(32758 + stretch % 16, file[1]) + file.substr(2);
  const std::string data = DataOf(file);

  // A file that fits in one block reads as it would in blocks of the
  // program's size, which costs more to allocate for every input.
  const std::size_t usual_block = file.size() < 8192 ? 8192 : DefaultReadBlockSize;
  std::string consumed;
  const std::vector<Step> usual = ReaderTrace(file, script, usual_block, consumed);
  CheckTrace(usual, data, consumed);

  const std::size_t small_block = 2 + bytes[0] / 16;
  const std::size_t blocks[] = {stretched ? std::size_t{4093} : std::size_t{1}, stretched ? 1021 * small_block : small_block};
  for (std::size_t block : blocks) {
    std::string other_consumed;
    const std::vector<Step> other = ReaderTrace(file, script, block, other_consumed);
    CheckTrace(other, data, other_consumed);
    if (other != usual) {
      Fail("blocks of " + std::to_string(block) + " bytes read differently:\n" +
           DescribeTrace(usual) + "versus\n" + DescribeTrace(other));
    }
  }

  const std::vector<Step> rules = RuleTrace(file, script);
  if (rules != usual) {
    Fail("the reader departs from the field rules:\nreader\n" + DescribeTrace(usual) + "rules\n" +
         DescribeTrace(rules));
  }
  return 0;
}
