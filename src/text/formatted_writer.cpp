// The formatted writer: items, statements, line ends and the console's
// fitting rule. The writer keeps the console's cursor column itself, from
// the bytes it writes, so the rule works the same on a terminal and when
// the output is redirected.
#include "text/formatted_writer.h"

#include "base/run_error.h"
#include "text/text_functions.h"

namespace xfersum {
namespace {
constexpr std::string_view LineEnd = "\r\n";
}

FormattedWriter::FormattedWriter(Channels& channels, Console& console)
    : channels_(channels), console_(console) {}

void FormattedWriter::BeginStatement(int destination) {
  if (destination != ConsoleDestination) channels_.RequireWriting(destination);
  destination_ = destination;
  templated_ = false;
}

void FormattedWriter::SetTemplate(std::string_view tpl) {
  template_.Start(tpl);
  templated_ = true;
}

void FormattedWriter::PutText(std::string_view text, ItemEnd end) {
  if (templated_) {
    template_.PutText(text, ItemSink());
    ItemLaidOut();
  } else {
    EmitItem(text);
  }
  Finish(end);
}

void FormattedWriter::PutInteger(std::int64_t value, ItemEnd end) {
  if (templated_) {
    template_.PutInteger(value, ItemSink());
    ItemLaidOut();
  } else {
    EmitItem(NumberText(value) + " ");
  }
  Finish(end);
}

void FormattedWriter::PutIntegers(std::span<const std::int32_t> values, ItemEnd end) {
  // The console takes its items one at a time: those before an item that
  // fails are on the screen.
  if (templated_ && destination_ != ConsoleDestination && !values.empty()) {
    template_.PutIntegers(values, ItemSink());
    ItemLaidOut();
    Finish(end);
    return;
  }
  for (std::size_t k = 0; k < values.size(); ++k) {
    PutInteger(values[k], k + 1 == values.size() ? end : ItemEnd::KeepLine);
  }
}

void FormattedWriter::PutReal(float value, ItemEnd end) {
  // Reals are written only through a template; without one the writer has
  // no layout for them.
  if (!templated_) throw RunError(error::TypeMismatch);
  template_.PutReal(value, ItemSink());
  ItemLaidOut();
  Finish(end);
}

void FormattedWriter::EndStatement() { templated_ = false; }

// A templated item is laid out in the channel's buffer itself; on the
// console it is written once laid out, for the column.
std::string& FormattedWriter::ItemSink() {
  if (destination_ != ConsoleDestination) return channels_.Buffer(destination_);
  item_.clear();
  return item_;
}

void FormattedWriter::ItemLaidOut() {
  if (destination_ != ConsoleDestination) {
    channels_.Appended(destination_);
  } else {
    Emit(item_);
  }
}

void FormattedWriter::Finish(ItemEnd end) {
  if (end == ItemEnd::EndLine) {
    EmitLineEnd();
    templated_ = false;
  }
}

void FormattedWriter::EmitItem(std::string_view text) {
  // An empty item has nothing to fit, so it never begins a new line: a
  // bare line end after a full line starts one new line, not two.
  if (destination_ == ConsoleDestination && column_ != 1 && !text.empty()) {
    const int left = console_.Width() - column_ + 1;
    if (static_cast<std::int64_t>(text.size()) > left) EmitLineEnd();
  }
  Emit(text);
}

void FormattedWriter::EmitLineEnd() {
  if (destination_ == ConsoleDestination) {
    console_.Write(LineEnd);
    column_ = 1;
  } else {
    channels_.Write(destination_, LineEnd);
  }
}

void FormattedWriter::Emit(std::string_view bytes) {
  if (bytes.empty()) return;
  if (destination_ == ConsoleDestination) {
    ConsoleRaw(bytes);
  } else {
    channels_.Write(destination_, bytes);
  }
}

void FormattedWriter::ConsoleRaw(std::string_view bytes) {
  console_.Write(bytes);
  for (char c : bytes) {
    if (c == '\t') {
      column_ = ((column_ - 1) / 8 + 1) * 8 + 1;
    } else {
      ++column_;
    }
  }
}

void FormattedWriter::ClearScreen() {
  console_.ClearScreen();
  column_ = 1;
}

void FormattedWriter::MoveToColumn(int column) {
  console_.MoveToColumn(column);
  if (console_.IsTerminal()) column_ = column;
}

}  // namespace xfersum
