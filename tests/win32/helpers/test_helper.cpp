// What the whole-run tests of the Windows build do as another Windows
// process under the same Wine server:
//   hold FILE none|no-delete READY RELEASE
//       opens FILE for reading and writing, sharing nothing, or sharing
//       reading and writing but not deletion (a mailer that holds its log
//       so); then creates READY and keeps the file open until RELEASE
//       exists.
//   lock DIRECTORY READY RELEASE
//       takes the run lock of DIRECTORY as a run of xfersum.exe does; then
//       creates READY and holds the lock until RELEASE exists.
//   run NAME VALUE PROGRAM
//       runs PROGRAM with the environment variable NAME set to VALUE, with
//       this process's standard handles, and exits with its exit code.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/win32_run_lock.h"

namespace {

bool Exists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

bool Touch(const char* name) {
  const HANDLE handle = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

// Waits for the test to create the file; bounded, so that a test that
// fails before it does cannot leave the helper behind for long.
void AwaitRelease(const char* release) {
  for (int waited = 0; waited < 120000 && !Exists(release); waited += 10) Sleep(10);
}

int Hold(const char* file, const char* sharing, const char* ready, const char* release) {
  const DWORD share = std::strcmp(sharing, "none") == 0 ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
  const HANDLE handle = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold: cannot open %s: error %lu\n", file, GetLastError());
    return 1;
  }
  if (!Touch(ready)) return 1;
  AwaitRelease(release);
  CloseHandle(handle);
  return 0;
}

int Lock(const char* directory, const char* ready, const char* release) {
  xfersum::Win32RunLock lock;
  lock.Acquire({directory}, [] { std::fprintf(stderr, "lock: waiting for another holder\n"); });
  if (!Touch(ready)) return 1;
  AwaitRelease(release);
  lock.Release();
  return 0;
}

int Run(const char* name, const char* value, const char* program) {
  if (!SetEnvironmentVariableA(name, value)) return 1;
  std::string line = std::string("\"") + program + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "run: cannot start %s: error %lu\n", program, GetLastError());
    return 1;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "hold") == 0) return Hold(argv[2], argv[3], argv[4], argv[5]);
  if (argc == 5 && std::strcmp(argv[1], "lock") == 0) return Lock(argv[2], argv[3], argv[4]);
  if (argc == 5 && std::strcmp(argv[1], "run") == 0) return Run(argv[2], argv[3], argv[4]);
  std::fprintf(stderr, "usage: test_helper hold FILE none|no-delete READY RELEASE\n"
                       "       test_helper lock DIRECTORY READY RELEASE\n"
                       "       test_helper run NAME VALUE PROGRAM\n");
  return 2;
}
