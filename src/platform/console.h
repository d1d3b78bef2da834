// The console as the program sees it: a byte sink that knows whether it is
// a terminal. On a terminal it clears the screen, moves the cursor and shows
// code page 437 bytes (as UTF-8 when the locale asks for it); redirected to
// a file or pipe it writes bytes unchanged and nothing for screen control.
// A terminal that takes no screen control (a dumb one) is treated as
// redirected, except that its code page 437 bytes are still shown by the
// locale and the key wait still happens. Beside it stands the error
// stream, for the command line's complaints.
#pragma once

#include <string_view>

namespace xfersum {

class Console {
 public:
  virtual ~Console() = default;

  // Decided once, at start: standard output is a terminal that takes
  // screen control (the clear screen, cursor moves, the spinner).
  virtual bool IsTerminal() const = 0;
  // The width W: the column count of a terminal that takes screen
  // control, or 80.
  virtual int Width() const = 0;
  // Writes bytes as they are (CP437 shown as UTF-8 on a UTF-8 terminal).
  virtual void Write(std::string_view bytes) = 0;
  // Cursor home and clear; nothing when redirected.
  virtual void ClearScreen() = 0;
  // Moves to column k of the current row; nothing when redirected.
  virtual void MoveToColumn(int column) = 0;
  // Both standard input and standard output are terminals.
  virtual bool IsInteractive() const = 0;
  // The key wait of the stop report: a short pause, typed-ahead input
  // discarded, one key read without echo, terminal settings restored.
  virtual void WaitForKey() = 0;
  virtual void Flush() = 0;
  // Writes bytes as they are to the error stream, after everything the
  // console holds so far.
  virtual void WriteError(std::string_view bytes) = 0;
};

// A console that keeps nothing and is no terminal: for a run whose console
// lines nobody reads (the settings check's own steps, a benchmark).
class NullConsole : public Console {
 public:
  bool IsTerminal() const override { return false; }
  int Width() const override { return 80; }
  void Write(std::string_view) override {}
  void ClearScreen() override {}
  void MoveToColumn(int) override {}
  bool IsInteractive() const override { return false; }
  void WaitForKey() override {}
  void Flush() override {}
  void WriteError(std::string_view) override {}
};

}  // namespace xfersum
