// The field reader, the formatted writer and the text functions.
#include <gtest/gtest.h>

#include <functional>

#include "base/run_error.h"
#include "fakes.h"
#include "test_support.h"
#include "text/byte_search.h"
#include "text/channels.h"
#include "text/field_reader.h"
#include "text/formatted_writer.h"
#include "text/text_functions.h"

namespace xfersum {
namespace {

using testing::ErrorOf;
using testing::FakeConsole;
using testing::MemoryFileSystem;

// Runs a script of reads on a file: T = ReadText, I = ReadInteger,
// E = AtEnd. The trace shows [text], integers, E0/E1, and !N for a failed
// read, after which the script stops.
std::string ReadTrace(const std::string& data, const std::string& ops, std::size_t block) {
  MemoryFileSystem files;
  files.files["in"] = data;
  Channels channels(files);
  channels.set_read_block_size(block);
  FieldReader reader(channels);
  reader.OpenForReading("in", 1);
  std::string trace;
  for (char op : ops) {
    try {
      if (op == 'T') trace += "[" + reader.ReadText(1) + "]";
      if (op == 'I') trace += std::to_string(reader.ReadInteger(1)) + ";";
      if (op == 'E') trace += reader.AtEnd(1) ? "E1" : "E0";
    } catch (const RunError& e) {
      trace += "!" + std::to_string(e.number());
      break;
    }
  }
  return trace;
}

struct ReadCase {
  const char* name;
  std::string data;
  const char* ops;
  std::string expected;
};

const ReadCase kReadCases[] = {
    {"comma splits a line", "abc, def\r\n", "TTE", "[abc][def]E1"},
    {"quotes keep the comma", "\"abc, def\"\r\n", "TE", "[abc, def]E1"},
    {"blank line is an empty field", "   \r\nx\r\n", "TT", "[][x]"},
    {"blank line is integer 0", "   \r\nx\r\n", "IT", "0;[x]"},
    {"empty line is an empty field", "\r\nx\r\n", "TT", "[][x]"},
    {"blanks around are dropped", "  abc  \r\n", "TE", "[abc]E1"},
    {"leading tab dropped, trailing tab kept", "\tabc\t\r\n", "T", "[abc\t]"},
    {"two lines then past the end", "one\r\ntwo\r\n", "ETETET", "E0[one]E0[two]E1!62"},
    {"final empty line reads as a field", "one\r\ntwo\r\n\r\n", "TTETE", "[one][two]E0[]E1"},
    {"no line end after the last field", "one\r\ntwo", "TTE", "[one][two]E1"},
    {"last line of blanks", "one\r\n   ", "TET", "[one]E0!62"},
    {"ctrl-z at the end", "a\r\nb\x1a", "TTE", "[a][b]E1"},
    {"ctrl-z in the middle", std::string("ab\x1a" "cd\r\n"), "TET", "[ab]E1!62"},
    {"lf-only lines run together", "one\ntwo\nthree", "TE", "[onetwothree]E1"},
    {"lf cr does not end a field", "a\n\rb\r\nc", "TT", "[ab][c]"},
    {"lone cr ends a field", "a\rb", "TT", "[a][b]"},
    {"quote then text", "\"abc\"def\r\n", "TT", "[abc][def]"},
    {"quoted field spans a line end", "\"a\r\nb\",c\r\n", "TTE", "[a\r\nb][c]E1"},
    {"quoted field then blanks", "\"a\"  b\r\n", "TT", "[a][b]"},
    {"unterminated quote runs to the end", "\"abc", "TE", "[abc]E1"},
    {"nul bytes dropped", std::string("a\0b\r\n\"c\0d\"", 11), "TT", "[ab][cd]"},
    {"quote after a tab", "\t\"qr\" x\r\n", "T", "[qr]"},
    {"quote inside a field is kept", "ab\"c\r\n", "T", "[ab\"c]"},
    {"empty file", "", "ET", "E1!62"},
    {"blanks only", "   ", "ET", "E0!62"},
    {"integer", "7\r\n", "IE", "7;E1"},
    {"negative integer", "-12\r\n", "I", "-12;"},
    {"half up to even", "3.5\r\n", "I", "4;"},
    {"half down to even", "2.5\r\n", "I", "2;"},
    {"negative half to even", "-2.5\r\n", "I", "-2;"},
    {"exponent E", "1E3\r\n", "I", "1000;"},
    {"exponent D", "1d2\r\n", "I", "100;"},
    {"digits then letters", "12abc\r\n", "I", "12;"},
    {"letters alone", "abc\r\n", "I", "0;"},
    {"integer overflow", "40000\r\n", "I", "!6"},
    {"integer limits", "32767,-32768\r\n", "II", "32767;-32768;"},
    {"huge exponent overflows", "1E999\r\n", "I", "!6"},
    {"integer ends at a blank", "7 days\r\nx", "ITT", "7;[days][x]"},
    {"integer then comma", "7,x\r\n", "IT", "7;[x]"},
    {"integer then blanks and line end", "7   \r\nnext\r\n", "IT", "7;[next]"},
    {"integer then blanks and comma", "7  ,x", "IT", "7;[x]"},
    {"tabs inside an integer", "1\t2\r\n", "I", "12;"},
    {"lf inside an integer", "\n5\r\n", "I", "5;"},
    {"quote is an ordinary byte in an integer", "\"5\"\r\n", "I", "0;"},
};

TEST(FieldReader, ReadsFieldsByTheRules) {
  for (const ReadCase& c : kReadCases) {
    for (std::size_t block : {std::size_t{1}, std::size_t{7}, DefaultReadBlockSize}) {
      EXPECT_EQ(ReadTrace(c.data, c.ops, block), c.expected)
          << "case: " << c.name << ", block size " << block;
    }
  }
}

TEST(FieldReader, TextFieldLengthLimit) {
  const std::string longest(MaxFieldLength, 'x');
  EXPECT_EQ(ReadTrace(longest + "\r\n", "T", 4096), "[" + longest + "]");
  EXPECT_EQ(ReadTrace(longest + "x\r\n", "T", 4096), "!5");
  // The opening quote of a quoted field counts.
  const std::string quoted(MaxFieldLength - 1, 'q');
  EXPECT_EQ(ReadTrace("\"" + quoted + "\"", "T", 4096), "[" + quoted + "]");
  EXPECT_EQ(ReadTrace("\"" + quoted + "q\"", "T", 4096), "!5");
}

TEST(FieldReader, CaptureHoldsTheConsumedBytes) {
  MemoryFileSystem files;
  files.files["in"] = "  abc , def\r\n\"q\" \r\nlast";
  Channels channels(files);
  channels.set_read_block_size(3);
  FieldReader reader(channels);
  reader.OpenForReading("in", 1);
  std::string captured;
  reader.SetCapture(&captured);
  std::vector<std::string> pieces;
  while (!reader.AtEnd(1)) {
    captured.clear();
    reader.ReadText(1);
    pieces.push_back(captured);
  }
  EXPECT_EQ(pieces, (std::vector<std::string>{"  abc ,", " def\r\n", "\"q\" \r\n", "last"}));
}

TEST(Channels, ErrorsOfChannelsAndNames) {
  MemoryFileSystem files;
  files.files["in"] = "x";
  Channels channels(files);
  FieldReader reader(channels);
  FakeConsole console;
  FormattedWriter writer(channels, console);

  EXPECT_EQ(ErrorOf([&] { reader.ReadText(3); }), error::BadFileNameOrNumber);
  EXPECT_EQ(ErrorOf([&] { reader.AtEnd(3); }), error::BadFileNameOrNumber);
  EXPECT_EQ(ErrorOf([&] { writer.BeginStatement(3); }), error::BadFileNameOrNumber);
  EXPECT_EQ(ErrorOf([&] { writer.BeginStatement(256); }), error::BadFileNameOrNumber);
  EXPECT_EQ(ErrorOf([&] { reader.OpenForReading("missing", 1); }), error::FileNotFound);
  EXPECT_EQ(ErrorOf([&] { reader.OpenForReading("", 1); }), error::BadFileNameOrNumber);
  EXPECT_EQ(ErrorOf([&] { writer.OpenForWriting("", 1); }), error::BadFileNameOrNumber);

  reader.OpenForReading("in", 1);
  EXPECT_EQ(ErrorOf([&] { writer.BeginStatement(1); }), error::BadFileMode);
  EXPECT_EQ(ErrorOf([&] { reader.OpenForReading("in", 1); }), error::FileAlreadyOpen);
  EXPECT_EQ(ErrorOf([&] { writer.OpenForWriting("in", 2); }), error::FileAlreadyOpen);
  writer.OpenForWriting("out", 2);
  EXPECT_EQ(ErrorOf([&] { reader.ReadText(2); }), error::InputPastEndOfFile);
  EXPECT_EQ(ErrorOf([&] { writer.OpenForWriting("out", 3); }), error::FileAlreadyOpen);
  EXPECT_EQ(ErrorOf([&] { writer.OpenForWriting("other", 2); }), error::FileAlreadyOpen);
  channels.CloseChannel(1);
  channels.CloseChannel(1);  // not open: ignored
  channels.CloseChannel(2);
}

TEST(Channels, FileNameChecks) {
  struct Case {
    const char* name;
    int expected;
  };
  const Case cases[] = {
      {"a*b", error::BadFileName},  {"a?b", error::BadFileName},  {"a\"b", error::BadFileName},
      {"a+b", error::BadFileName},  {"a,b", error::BadFileName},  {"a;b", error::BadFileName},
      {"a<b", error::BadFileName},  {"a=b", error::BadFileName},  {"a>b", error::BadFileName},
      {"a[b", error::BadFileName},  {"a]b", error::BadFileName},  {"a|b", error::BadFileName},
      {"ab:c", error::BadFileName}, {"1:x", error::BadFileName},  {"a\x01z", error::BadFileName},
      {"a\tb", error::BadFileName}, {"C:X.TXT", 0},               {"c:\\NET\\A.LOG", 0},
      {"dir/x.log", 0},             {"NUL", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { CheckFileName(c.name); }), c.expected) << "case: " << c.name;
  }
}

struct WriterFixture : ::testing::Test {
  MemoryFileSystem files;
  Channels channels{files};
  FakeConsole console;
  FormattedWriter writer{channels, console};
};

TEST_F(WriterFixture, NumberItemsCarryBlanks) {
  writer.BeginStatement();
  writer.PutText("Counting conferences     ", ItemEnd::KeepLine);
  writer.PutInteger(12, ItemEnd::KeepLine);
  writer.PutText(" Found", ItemEnd::EndLine);
  writer.BeginStatement();
  writer.PutInteger(-5, ItemEnd::KeepLine);
  writer.PutInteger(0, ItemEnd::KeepLine);
  writer.PutInteger(32767, ItemEnd::KeepLine);
  writer.PutInteger(40000, ItemEnd::EndLine);
  EXPECT_EQ(console.out, "Counting conferences      12  Found\r\n-5  0  32767  40000 \r\n");
}

// A row of integers is a run of items, as if put one by one: on the
// console an untemplated item follows the fitting rule, a templated one is
// written where the cursor stands; on a file a templated row goes in at
// once.
TEST_F(WriterFixture, IntegerRowsAreItems) {
  const std::int32_t row[] = {-5, 0, 12};
  writer.BeginStatement();
  writer.PutText(std::string(72, '.'), ItemEnd::KeepLine);
  writer.PutIntegers(row, ItemEnd::EndLine);
  writer.BeginStatement();
  writer.PutText(std::string(74, '.'), ItemEnd::KeepLine);
  writer.SetTemplate("<##>");
  writer.PutIntegers(row, ItemEnd::EndLine);
  EXPECT_EQ(console.out, std::string(72, '.') + "-5  0 \r\n 12 \r\n" + std::string(74, '.') +
                             "<-5>< 0><12>\r\n");
  writer.OpenForWriting("f", 1);
  writer.BeginStatement(1);
  writer.SetTemplate("| ## ## |");
  writer.PutIntegers(std::span(row, 2), ItemEnd::KeepLine);
  writer.PutIntegers(std::span(row + 2, 1), ItemEnd::EndLine);
  writer.CloseChannel(1);
  EXPECT_EQ(files.files["f"], "| -5  0 || 12 \r\n");
}

TEST_F(WriterFixture, FileStatementsAndBuffering) {
  writer.OpenForWriting("f", 1);
  writer.BeginStatement(1);
  writer.PutText("total", ItemEnd::KeepLine);
  writer.PutInteger(5, ItemEnd::EndLine);
  writer.BeginStatement(1);
  writer.PutText("one ", ItemEnd::KeepLine);
  writer.EndStatement();
  writer.BeginStatement(1);
  writer.PutText("line", ItemEnd::EndLine);
  const std::string wide(300, '=');  // never broken on a file
  writer.FileLine(1, wide);
  EXPECT_EQ(files.files["f"], "");  // still buffered
  writer.CloseChannel(1);
  EXPECT_EQ(files.files["f"], "total 5 \r\none line\r\n" + wide + "\r\n");
}

TEST_F(WriterFixture, FittingRuleAtColumnSeventy) {
  for (int length : {11, 12}) {
    console.out.clear();
    writer.ConsoleLineEnd();
    const std::string lead(69, '.');  // the cursor then stands in column 70
    writer.ConsoleText(lead, ItemEnd::KeepLine);
    ASSERT_EQ(writer.console_column(), 70);
    const std::string item(length, 'x');
    writer.ConsoleText(item, ItemEnd::KeepLine);
    const std::string expected = "\r\n" + lead + (length == 12 ? "\r\n" : "") + item;
    EXPECT_EQ(console.out, expected) << "item of " << length;
  }
}

// The width comes from the console: on a 100-column terminal the item of
// 12 bytes at column 70 still fits.
TEST_F(WriterFixture, FittingRuleUsesTheConsoleWidth) {
  console.terminal = true;
  console.width = 100;
  writer.ConsoleText(std::string(69, '.'), ItemEnd::KeepLine);
  writer.ConsoleText(std::string(31, 'x'), ItemEnd::KeepLine);  // columns 70 to 100
  writer.ConsoleText("y", ItemEnd::KeepLine);
  EXPECT_EQ(console.out, std::string(69, '.') + std::string(31, 'x') + "\r\ny");
}

TEST_F(WriterFixture, LongItemFromColumnOneIsNotPrecededByALineEnd) {
  for (bool terminal : {false, true}) {
    console.terminal = terminal;
    console.out.clear();
    writer.ConsoleLineEnd();
    const std::string item(100, 'x');
    writer.ConsoleText(item, ItemEnd::KeepLine);
    EXPECT_EQ(console.out, "\r\n" + item);
    // The column counts every byte since the writer's own line end, on a
    // terminal as when redirected.
    EXPECT_EQ(writer.console_column(), 101);
  }
}

TEST_F(WriterFixture, FullTerminalLineTakesOneLineEnd) {
  console.terminal = true;
  writer.ConsoleText(std::string(80, 'x'), ItemEnd::KeepLine);
  EXPECT_EQ(writer.console_column(), 81);
  writer.ConsoleText("y", ItemEnd::KeepLine);  // no room left: a new line first
  EXPECT_EQ(console.out, std::string(80, 'x') + "\r\ny");
  EXPECT_EQ(writer.console_column(), 2);
}

TEST_F(WriterFixture, RedirectedColumnCountsTabs) {
  writer.ConsoleText("ab\tc", ItemEnd::KeepLine);  // the tab goes to column 9
  EXPECT_EQ(writer.console_column(), 10);
  writer.ConsoleLineEnd();
  EXPECT_EQ(writer.console_column(), 1);
}

// A CR or an LF inside a text item (a board or network name may hold
// them) is one column like any other byte, on a terminal and redirected
// alike; only the writer's own line end takes the column back to 1. The
// next item then fits in the rest of the 80 columns, or gets a line end
// first.
TEST_F(WriterFixture, CrAndLfInsideAnItemCountOneColumnEach) {
  struct Case {
    const char* name;
    std::string first;
    int column;         // after the first item
    std::size_t next;   // the length of the next item
    bool line_end;      // written before the next item
  };
  const Case cases[] = {
      {"CR LF inside: column 7, 74 bytes fit", "ab\r\ncd", 7, 74, false},
      {"CR LF inside: column 7, 75 bytes do not", "ab\r\ncd", 7, 75, true},
      {"a lone CR: column 4, 77 bytes fit", "x\ry", 4, 77, false},
      {"a lone CR: column 4, 78 bytes do not", "x\ry", 4, 78, true},
      {"an LF first: column 70, 11 bytes fit", "\n" + std::string(68, '.'), 70, 11, false},
      {"an LF first: column 70, 12 bytes do not", "\n" + std::string(68, '.'), 70, 12, true},
  };
  for (const bool terminal : {false, true}) {
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + (terminal ? ", terminal" : ", redirected");
      console.terminal = terminal;
      console.out.clear();
      writer.ConsoleLineEnd();
      writer.ConsoleText(c.first, ItemEnd::KeepLine);
      EXPECT_EQ(writer.console_column(), c.column) << "case: " << name;
      const std::string next(c.next, 'x');
      writer.ConsoleText(next, ItemEnd::EndLine);
      EXPECT_EQ(console.out, "\r\n" + c.first + (c.line_end ? "\r\n" : "") + next + "\r\n") << "case: " << name;
      EXPECT_EQ(writer.console_column(), 1) << "case: " << name;
    }
  }
}

TEST_F(WriterFixture, ScreenControlOnlyOnATerminal) {
  writer.ClearScreen();
  writer.MoveToColumn(40);
  EXPECT_EQ(console.out, "");
  console.terminal = true;
  writer.ClearScreen();
  writer.MoveToColumn(40);
  EXPECT_EQ(console.out, "<CLS><COL40>");
  EXPECT_EQ(writer.console_column(), 40);
}

// A template statement on a file: a coloured template writes its sequence
// before the first field and its reset after the last, then the line end;
// EndStatement leaves out fields no item came for; the next statement on
// the channel has no template.
TEST_F(WriterFixture, TemplateStatements) {
  writer.OpenForWriting("f", 1);
  writer.BeginStatement(1);
  writer.SetTemplate("\x1b[0;31;47m| ####  #### \x1b[0m");
  writer.PutInteger(12, ItemEnd::KeepLine);
  writer.PutInteger(3, ItemEnd::EndLine);
  writer.BeginStatement(1);
  writer.SetTemplate("\\      \\ | ###.# |");
  writer.PutText("GENERAL", ItemEnd::KeepLine);
  writer.EndStatement();
  writer.BeginStatement(1);
  writer.SetTemplate("[###.#]");
  writer.PutReal(6.25f, ItemEnd::KeepLine);
  writer.PutReal(100.0f, ItemEnd::EndLine);
  writer.BeginStatement(1);
  writer.PutInteger(7, ItemEnd::EndLine);
  writer.CloseChannel(1);
  EXPECT_EQ(files.files["f"],
            "\x1b[0;31;47m|   12     3 \x1b[0m\r\n"
            "GENERAL  | "
            "[  6.3][100.0]\r\n"
            " 7 \r\n");
  writer.BeginStatement();
  EXPECT_THROW(writer.PutReal(1.0f, ItemEnd::EndLine), RunError);
}

TEST(TextFunctions, Results) {
  EXPECT_EQ(Spaces(0), "");
  EXPECT_EQ(Spaces(3), "   ");
  std::string repeated = "x";
  AppendRepeated(repeated, 3, 256 + 'A');
  EXPECT_EQ(repeated, "xAAA");
  EXPECT_EQ(NumberText(5), " 5");
  EXPECT_EQ(NumberText(-5), "-5");
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(UpperCase("abz{\xe4"), "ABZ{\xe4");
  EXPECT_EQ(MidPart("abc", 5, 1), "");
  EXPECT_EQ(MidPart("abcdef", 5, 8), "ef");
  EXPECT_EQ(LeftPart("ab", 3), "ab");
  EXPECT_EQ(CharText(219), "\xdb");
}

TEST(TextFunctions, IllegalFunctionCalls) {
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"Spaces(-1)", [] { Spaces(-1); }},
      {"AppendRepeated(-1)", [] {
         std::string out;
         AppendRepeated(out, -1, 65);
       }},
      {"Spaces(32768)", [] { Spaces(32768); }},
      {"LeftPart(-1)", [] { LeftPart("a", -1); }},
      {"MidPart start 0", [] { MidPart("a", 0, 1); }},
      {"MidPart count -1", [] { MidPart("a", 1, -1); }},
      {"CharText(256)", [] { CharText(256); }},
      {"CharText(-1)", [] { CharText(-1); }},
      {"Concat too long", [] { Concat(std::string(32767, 'a'), "b"); }},
  };
  for (const auto& [name, f] : cases) {
    EXPECT_EQ(ErrorOf(f), error::IllegalFunctionCall) << "case: " << name;
  }
  EXPECT_EQ(Concat(std::string(32766, 'a'), "b").size(), 32767u);
}

// The byte searches over every byte of a log against the rule read byte
// by byte: the first comma, CR, LF or NUL; the number of leading blanks;
// the marks of a block, in every form. The cases put each kind of byte at
// every position of the first 48, behind bytes that look alike to a quick
// test (tabs and other bytes below 14, bytes above 127, a comma with its
// top bit set) and in front of a later stop.
TEST(ByteSearch, EveryFormFollowsTheByteRule) {
  const auto first_stop = [](std::string_view b) {
    std::size_t i = 0;
    while (i < b.size() && b[i] != ',' && b[i] != '\r' && b[i] != '\n' && b[i] != '\0') ++i;
    return i;
  };
  const auto leading_blanks = [](std::string_view b) {
    std::size_t i = 0;
    while (i < b.size() && b[i] == ' ') ++i;
    return i;
  };
  const std::string fillers[] = {"a", " ", "\t", "\x0b", "\x0c", "\x01", "\xe0", "\x8d", "-"};
  // The marks of a block: a bit for each byte up to 26, comma, quote and
  // the byte asked for as well.
  const auto marked = [](std::string_view b, char also) {
    std::vector<std::uint64_t> words((b.size() + 63) / 64, 0);
    for (std::size_t i = 0; i < b.size(); ++i) {
      const auto c = static_cast<unsigned char>(b[i]);
      if (c <= 26 || c == ',' || c == '"' || b[i] == also) words[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    return words;
  };
  // Every form of the marks: the one this processor takes, and each of its own.
  struct MarksForm {
    const char* name;
    std::size_t (*mark)(std::string_view, std::uint64_t*, char);
    bool needs_avx2;
  };
  const MarksForm forms[] = {{"as dispatched", &MarkUnquotedStops, false},
                             {"portable", &portable::MarkUnquotedStops, false},
                             {"sse2", &sse2::MarkUnquotedStops, false},
                             {"avx2", &avx2::MarkUnquotedStops, true}};
  const char marks[] = {',', '\r', '\n', '\0', '\t', ' ', 'x', 'o', '\xac', '\x8a', '"', '\x1a', '\x1b'};
  for (const std::string& filler : fillers) {
    for (const char mark : marks) {
      for (std::size_t at = 0; at < 48; ++at) {
        for (const std::size_t length : {at + 1, at + 17, std::size_t{70}, std::size_t{130}}) {
          std::string bytes;
          while (bytes.size() < length) bytes += filler;
          bytes.resize(length);
          bytes[at] = mark;
          if (length > at + 9) bytes[at + 9] = '\r';
          // A byte 26 in the tail behind the whole words, or only in a
          // later word, as well.
          if (length >= 70 && at % 8 == 0) bytes[length - 4] = '\x1a';
          const std::string_view view = bytes;
          SCOPED_TRACE(::testing::Message() << "filler " << int(filler[0]) << " mark " << int(mark)
                                          << " at " << at << " length " << length);
          ASSERT_EQ(FindUnquotedStop(view), first_stop(view));
          ASSERT_EQ(LeadingBlanks(view), leading_blanks(view));
          // The marks answer where the data end: the first byte 26.
          const std::size_t data_end = std::min(view.find('\x1a'), view.size());
          for (const MarksForm& form : forms) {
            if (form.needs_avx2 && !HasAvx2()) continue;
            for (const char also : {',', 'o', '\xac'}) {
              std::vector<std::uint64_t> words((view.size() + 63) / 64, ~std::uint64_t{0});
              ASSERT_EQ(form.mark(view, words.data(), also), data_end) << form.name << " also " << int(also);
              ASSERT_EQ(words, marked(view, also)) << form.name << " also " << int(also);
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(FindUnquotedStop(""), 0u);
  EXPECT_EQ(LeadingBlanks(std::string(40, ' ')), 40u);
}

}  // namespace
}  // namespace xfersum
