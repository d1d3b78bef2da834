// Writing items to the console and to file channels. A statement is the
// run of items between BeginStatement and an item with EndLine (or
// EndStatement); a line end is CR LF. Console items follow the fitting
// rule: an item that does not fit in the rest of the line, written when the
// cursor is not in column 1, begins a new line. The column counts every
// byte written since the writer's last line end, a CR or an LF inside an
// item among them, and a tab up to the next multiple of 8. File lines are
// never broken.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "text/channels.h"
#include "text/using_template.h"

namespace xfersum {

enum class ItemEnd { KeepLine, EndLine };

// The destination of a statement that names no channel.
inline constexpr int ConsoleDestination = 0;

class FormattedWriter {
 public:
  FormattedWriter(Channels& channels, Console& console);

  void OpenForWriting(const std::string& name, int channel) {
    channels_.OpenForWriting(name, channel);
  }
  void CloseChannel(int channel) { channels_.CloseChannel(channel); }

  // Starts a statement on the console (ConsoleDestination) or a channel:
  // 52 for a channel not open, 54 for a reading channel.
  void BeginStatement(int destination = ConsoleDestination);
  // The following items of this statement are laid out by the template.
  void SetTemplate(std::string_view tpl);
  void PutText(std::string_view text, ItemEnd end);
  void PutInteger(std::int64_t value, ItemEnd end);
  void PutReal(float value, ItemEnd end);
  // Items of this statement, each with KeepLine but the last, which has
  // `end` (no values: nothing, not even a line end); a templated row of a
  // file is laid out at once.
  void PutIntegers(std::span<const std::int32_t> values, ItemEnd end);
  void EndStatement();

  // One-statement shorthands.
  void ConsoleText(std::string_view text, ItemEnd end) {
    BeginStatement();
    PutText(text, end);
  }
  void ConsoleLineEnd() { ConsoleText("", ItemEnd::EndLine); }
  void FileLine(int channel, std::string_view text) {
    BeginStatement(channel);
    PutText(text, ItemEnd::EndLine);
  }

  // Console control outside the item rules.
  void ClearScreen();
  void MoveToColumn(int column);
  // Bytes written at the cursor, without the fitting rule (stop report),
  // counted in the column as item bytes are.
  void ConsoleRaw(std::string_view bytes);
  int console_column() const { return column_; }
  int console_width() const { return console_.Width(); }
  bool console_is_terminal() const { return console_.IsTerminal(); }

 private:
  std::string& ItemSink();
  void ItemLaidOut();
  void Emit(std::string_view bytes);
  void EmitItem(std::string_view text);
  void EmitLineEnd();
  void Finish(ItemEnd end);

  Channels& channels_;
  Console& console_;
  int destination_ = ConsoleDestination;
  TemplateCursor template_;  // the statement's, while templated_
  bool templated_ = false;
  std::string item_;  // the bytes of a console item being laid out
  int column_ = 1;  // console cursor column, 1 for the first
};

}  // namespace xfersum
