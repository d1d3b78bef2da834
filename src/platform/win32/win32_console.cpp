// Standard output as the program's console on a Windows host.
#include "platform/win32/win32_console.h"

#include "platform/code_page_437.h"

namespace xfersum {
namespace {

constexpr std::size_t BufferLimit = 4096;
// How long console output may wait: short enough that the spinner moves
// smoothly, long enough that a log of millions of records does not cost a
// console call for each.
constexpr ULONGLONG ConsoleFlushMilliseconds = 40;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// A key that is a key of its own, not a shift, control, alt or lock key
// pressed on the way to one.
bool IsKeyOfItsOwn(const KEY_EVENT_RECORD& key) {
  switch (key.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return false;
    default:
      return key.bKeyDown != 0;
  }
}

}  // namespace

Win32Console::Win32Console() {
  output_ = GetStdHandle(STD_OUTPUT_HANDLE);
  input_ = GetStdHandle(STD_INPUT_HANDLE);
  terminal_ = IsConsole(output_);
  interactive_ = terminal_ && IsConsole(input_);
  if (terminal_) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(output_, &info) && info.dwSize.X > 0) width_ = info.dwSize.X;
  }
}

Win32Console::~Win32Console() { Flush(); }

void Win32Console::Write(std::string_view bytes) {
  if (silent_) return;
  if (terminal_) {
    if (steps_.empty() || steps_.back().kind != Step::Kind::Text) steps_.push_back(Step{});
    std::wstring& text = steps_.back().text;
    for (char c : bytes) text += static_cast<wchar_t>(Cp437ToUnicode(static_cast<unsigned char>(c)));
    waiting_ += bytes.size();
  } else {
    bytes_.append(bytes);
  }
  for (char c : bytes) {
    if (c == '\n' && previous_ == '\r') line_ended_ = true;
    previous_ = c;
  }
  Emitted();
}

void Win32Console::ClearScreen() {
  if (!terminal_ || silent_) return;
  steps_.push_back(Step{Step::Kind::Clear, 0, {}});
  Emitted();
}

void Win32Console::MoveToColumn(int column) {
  if (!terminal_ || silent_) return;
  // A move back to the cell whose glyph is still waiting replaces that
  // step: the screen ends up the same.
  const std::size_t n = steps_.size();
  if (n >= 2 && steps_[n - 2].kind == Step::Kind::Move && steps_[n - 2].column == column &&
      steps_[n - 1].kind == Step::Kind::Text && steps_[n - 1].text.size() == 1) {
    steps_.resize(n - 2);
    --waiting_;
  }
  steps_.push_back(Step{Step::Kind::Move, column, {}});
  Emitted();
}

void Win32Console::Emitted() {
  if (line_ended_ || bytes_.size() >= BufferLimit || waiting_ >= BufferLimit) {
    Flush();
  } else if (terminal_ && GetTickCount64() - last_flush_ >= ConsoleFlushMilliseconds) {
    Flush();
  }
}

void Win32Console::Flush() {
  line_ended_ = false;
  if (terminal_) {
    last_flush_ = GetTickCount64();
    for (const Step& step : steps_) {
      if (!silent_) Carry(step);
    }
    steps_.clear();
    waiting_ = 0;
    return;
  }
  if (!bytes_.empty() && !silent_) WriteOut(bytes_.data(), bytes_.size());
  bytes_.clear();
}

void Win32Console::WriteOut(const char* data, std::size_t size) {
  while (size > 0) {
    DWORD done = 0;
    const DWORD piece = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
    if (!WriteFile(output_, data, piece, &done, nullptr) || done == 0) {
      silent_ = true;
      return;
    }
    data += done;
    size -= done;
  }
}

bool Win32Console::WriteToConsole(HANDLE console, const std::wstring& text) {
  const wchar_t* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    DWORD done = 0;
    const DWORD piece = static_cast<DWORD>(left < 16384 ? left : 16384);
    if (!WriteConsoleW(console, data, piece, &done, nullptr) || done == 0) return false;
    data += done;
    left -= done;
  }
  return true;
}

void Win32Console::WriteError(std::string_view bytes) {
  Flush();
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (IsConsole(error)) {
    std::wstring text;
    for (char c : bytes) text += static_cast<wchar_t>(Cp437ToUnicode(static_cast<unsigned char>(c)));
    WriteToConsole(error, text);
    return;
  }
  while (!bytes.empty()) {
    DWORD done = 0;
    const DWORD piece = static_cast<DWORD>(bytes.size() < (1u << 30) ? bytes.size() : (1u << 30));
    if (!WriteFile(error, bytes.data(), piece, &done, nullptr) || done == 0) return;
    bytes.remove_prefix(done);
  }
}

void Win32Console::Carry(const Step& step) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  switch (step.kind) {
    case Step::Kind::Text:
      if (!WriteToConsole(output_, step.text)) silent_ = true;
      return;
    case Step::Kind::Move:
      if (!GetConsoleScreenBufferInfo(output_, &info)) return;
      SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(step.column - 1), info.dwCursorPosition.Y});
      return;
    case Step::Kind::Clear: {
      if (!GetConsoleScreenBufferInfo(output_, &info)) return;
      const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
      DWORD done = 0;
      FillConsoleOutputCharacterW(output_, L' ', cells, COORD{0, 0}, &done);
      FillConsoleOutputAttribute(output_, info.wAttributes, cells, COORD{0, 0}, &done);
      SetConsoleCursorPosition(output_, COORD{0, 0});
      return;
    }
  }
}

void Win32Console::WaitForKey() {
  Flush();
  if (!interactive_) return;
  Sleep(500);
  FlushConsoleInputBuffer(input_);
  DWORD saved = 0;
  if (!GetConsoleMode(input_, &saved)) return;
  // Ctrl+C is a key like any other here: the processed input that would
  // turn it into an interrupt is off while we wait.
  SetConsoleMode(input_, saved & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                     ENABLE_ECHO_INPUT));
  for (;;) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!ReadConsoleInputW(input_, &record, 1, &got)) break;
    if (got == 1 && record.EventType == KEY_EVENT && IsKeyOfItsOwn(record.Event.KeyEvent)) break;
  }
  // The key's release and anything typed with it stay out of the shell.
  FlushConsoleInputBuffer(input_);
  SetConsoleMode(input_, saved);
}

}  // namespace xfersum
