// The console of a Windows host: standard output, either a console (its
// screen buffer cleared and its cursor moved through the console API, code
// page 437 shown as the characters it stands for, written as UTF-16) or
// redirected to a file or a pipe (bytes unchanged, nothing for screen
// control). What it is is decided once, when it is built.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace xfersum {

class Win32Console : public Console {
 public:
  Win32Console();
  ~Win32Console() override;
  Win32Console(const Win32Console&) = delete;
  Win32Console& operator=(const Win32Console&) = delete;

  bool IsTerminal() const override { return terminal_; }
  // The width of the console's screen buffer, or 80.
  int Width() const override { return width_; }
  // Never fails: when standard output cannot be written (a closed pipe, a
  // full disk), the console falls silent for the rest of the run.
  void Write(std::string_view bytes) override;
  void ClearScreen() override;
  void MoveToColumn(int column) override;
  bool IsInteractive() const override { return interactive_; }
  // A key read as a console input event: nothing is echoed.
  void WaitForKey() override;
  void Flush() override;
  // Standard error: a console gets the characters, anything else the
  // bytes.
  void WriteError(std::string_view bytes) override;

 private:
  // On a console, output waits as a list of steps, text and cursor
  // moves, carried out in order at line ends, when much has gathered and
  // when it has waited a few hundredths of a second; a spinner step that
  // is still waiting when the next one comes to the same cell is
  // dropped, so the console is not asked for a move at every record.
  struct Step {
    enum class Kind { Text, Move, Clear };
    Kind kind = Kind::Text;
    int column = 0;     // Move: the column, from 1
    std::wstring text;  // Text
  };
  void Emitted();
  void WriteOut(const char* data, std::size_t size);
  // Writes the text to a console; false when it cannot be written.
  static bool WriteToConsole(HANDLE console, const std::wstring& text);
  void Carry(const Step& step);

  HANDLE output_ = INVALID_HANDLE_VALUE;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  bool terminal_ = false;
  bool interactive_ = false;
  int width_ = 80;
  bool silent_ = false;
  bool line_ended_ = false;
  char previous_ = 0;
  std::size_t waiting_ = 0;  // characters in the steps
  ULONGLONG last_flush_ = 0;
  std::string bytes_;        // redirected: the bytes to write
  std::vector<Step> steps_;  // on a console: what is still to be done
};

}  // namespace xfersum
