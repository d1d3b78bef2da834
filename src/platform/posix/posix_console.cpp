// Standard output as the program's console.
#include "platform/posix/posix_console.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

#include "platform/code_page_437.h"
#include "platform/posix/posix_io.h"

namespace xfersum {
namespace {

constexpr std::size_t BufferLimit = 4096;
// How long terminal output may wait in the buffer: short enough that the
// spinner moves smoothly, long enough that a log of millions of records
// does not cost a write to the terminal for each.
constexpr double TerminalFlushSeconds = 0.04;

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Asks the environment's locale for its character set without leaving the
// process in that locale: the program's text rules are byte rules.
bool LocaleIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    std::string folded;
    for (char c : std::string_view(nl_langinfo(CODESET))) {
      if (c == '-' || c == '_') continue;
      folded += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    utf8 = folded == "UTF8";
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

// A terminal that understands no escape sequence (an editor's shell
// buffer, a serial line logged as text) says so with TERM=dumb.
bool DumbTerminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term) == "dumb";
}

}  // namespace

std::string Cp437ToUtf8(unsigned char byte) {
  const unsigned code = Cp437ToUnicode(byte);
  const auto continuation = [](unsigned bits) { return static_cast<char>(0x80 | (bits & 0x3F)); };
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  if (code < 0x800) return {static_cast<char>(0xC0 | (code >> 6)), continuation(code)};
  return {static_cast<char>(0xE0 | (code >> 12)), continuation(code >> 6), continuation(code)};
}

PosixConsole::PosixConsole() {
  const bool on_terminal = isatty(STDOUT_FILENO) == 1;
  interactive_ = on_terminal && isatty(STDIN_FILENO) == 1;
  if (on_terminal) utf8_ = LocaleIsUtf8();
  terminal_ = on_terminal && !DumbTerminal();
  winsize size{};
  if (terminal_ && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col != 0) width_ = size.ws_col;
}

PosixConsole::~PosixConsole() { Flush(); }

void PosixConsole::Write(std::string_view bytes) {
  if (silent_) return;
  // One glyph written right after a cursor move is what a spinner step is;
  // anything else ends the chance to fold the next step into this one.
  const bool spinner_glyph = bytes.size() == 1 && glyph_after_move_ == GlyphAfterMove::Expected;
  glyph_after_move_ = spinner_glyph ? GlyphAfterMove::Written : GlyphAfterMove::None;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (utf8_ && byte >= 128) {
      buffer_ += Cp437ToUtf8(byte);
    } else {
      buffer_ += c;
    }
    if (c == '\n' && previous_ == '\r') line_ended_ = true;
    previous_ = c;
  }
  Emitted();
}

void PosixConsole::ClearScreen() {
  if (!terminal_ || silent_) return;
  glyph_after_move_ = GlyphAfterMove::None;
  buffer_ += "\x1b[H\x1b[2J";
  Emitted();
}

void PosixConsole::MoveToColumn(int column) {
  if (!terminal_ || silent_) return;
  // A move back to the cell whose glyph is still in the buffer replaces
  // that step: the screen ends up the same, with far fewer bytes for the
  // terminal to show.
  if (glyph_after_move_ == GlyphAfterMove::Written && move_column_ == column) buffer_.resize(move_start_);
  move_start_ = buffer_.size();
  move_column_ = column;
  buffer_ += "\x1b[" + std::to_string(column) + "G";
  glyph_after_move_ = GlyphAfterMove::Expected;
  Emitted();
}

void PosixConsole::Emitted() {
  if (line_ended_ || buffer_.size() >= BufferLimit ||
      (terminal_ && MonotonicSeconds() - last_flush_ >= TerminalFlushSeconds)) {
    Flush();
  }
}

void PosixConsole::Flush() {
  line_ended_ = false;
  glyph_after_move_ = GlyphAfterMove::None;
  if (terminal_) last_flush_ = MonotonicSeconds();
  if (buffer_.empty()) return;
  if (!silent_ && WriteRetrying(STDOUT_FILENO, buffer_.data(), buffer_.size()) != 0) silent_ = true;
  buffer_.clear();
}

void PosixConsole::WriteError(std::string_view bytes) {
  Flush();
  WriteRetrying(STDERR_FILENO, bytes.data(), bytes.size());
}

void PosixConsole::WaitForKey() {
  Flush();
  if (!interactive_) return;
  const timespec pause{0, 500'000'000};
  nanosleep(&pause, nullptr);
  tcflush(STDIN_FILENO, TCIFLUSH);
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  // ISIG off as well: an interrupt key is a key like any other here, and
  // the terminal is never left without echo by a signal.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    char key = 0;
    Retrying([&] { return ::read(STDIN_FILENO, &key, 1); });
    // A key that sends several bytes (an arrow, a function key) is one
    // key: what is left of it must not reach the shell after we exit.
    tcflush(STDIN_FILENO, TCIFLUSH);
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace xfersum
