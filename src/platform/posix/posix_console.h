// The console of a POSIX host: standard output, and standard error for the
// error stream; on a terminal, escape sequences for screen control and code
// page 437 shown as UTF-8 when the locale's character set is UTF-8. A dumb
// terminal (console.h) is one whose TERM is "dumb".
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

namespace xfersum {

// The UTF-8 form of a code page 437 byte; a byte below 128 is itself.
std::string Cp437ToUtf8(unsigned char byte);

class PosixConsole : public Console {
 public:
  PosixConsole();
  ~PosixConsole() override;
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

  bool IsTerminal() const override { return terminal_; }
  int Width() const override { return width_; }
  // Never fails: when standard output cannot be written (a closed pipe, a
  // full disk), the console falls silent for the rest of the run.
  void Write(std::string_view bytes) override;
  void ClearScreen() override;
  void MoveToColumn(int column) override;
  bool IsInteractive() const override { return interactive_; }
  // Only meaningful when IsInteractive(); otherwise returns at once.
  void WaitForKey() override;
  void Flush() override;
  // Flushes the console first, so that the two streams keep their order
  // where they reach one place. Never fails, as Write.
  void WriteError(std::string_view bytes) override;

 private:
  // Output goes out at line ends and when the buffer fills; on a terminal
  // also when it has waited a few hundredths of a second, so the spinner
  // moves. Flush() sends it at once.
  void Emitted();

  // The spinner's last step (a move and one glyph), while it is still in
  // the buffer and nothing came after it.
  enum class GlyphAfterMove { None, Expected, Written };
  GlyphAfterMove glyph_after_move_ = GlyphAfterMove::None;
  std::size_t move_start_ = 0;
  int move_column_ = 0;
  double last_flush_ = 0;

  bool terminal_ = false;
  bool interactive_ = false;
  bool utf8_ = false;
  int width_ = 80;
  bool silent_ = false;
  bool line_ended_ = false;
  char previous_ = 0;
  std::string buffer_;
};

}  // namespace xfersum
