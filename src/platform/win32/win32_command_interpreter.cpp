// Running the rotation commands on a Windows host: an outside interpreter
// from COMSPEC, or the built-in steps.
#include "platform/win32/win32_command_interpreter.h"

#include <windows.h>

#include <vector>

#include "base/run_error.h"
#include "platform/win32/command_line_quoting.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_names.h"
#include "platform/win32/win32_paths.h"

namespace xfersum {
namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The information class of a rename with flags (Windows 10 1709 on); the
// headers declare it only for a later target version than ours.
constexpr auto RenameWithFlags = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

CommandOutcome Failed(DWORD failure) { return CommandOutcome{false, SystemErrorText(failure)}; }

CommandOutcome DeleteIfExists(const RotationCommand& command) {
  if (DeleteFileW(WideName(command.source).c_str())) return {};
  const DWORD failure = GetLastError();
  // A file that does not exist, also one in a directory that does not
  // exist, is what the command asks for.
  if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) return {};
  return Failed(failure);
}

// A copy of `source` made under `target`, which must not exist, and
// flushed to the disk: 0, or the error of the failure, with nothing left
// under `target`.
DWORD CopyExclusive(const std::wstring& source, const std::wstring& target) {
  const HANDLE in = CreateFileW(source.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE) return GetLastError();
  const HANDLE out = CreateFileW(target.c_str(), GENERIC_WRITE, ShareAll, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    CloseHandle(in);
    return failure;
  }
  DWORD failure = 0;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      failure = GetLastError();
      break;
    }
    if (got == 0) break;
    DWORD written = 0;
    for (DWORD at = 0; at < got && failure == 0; at += written) {
      if (!WriteFile(out, buffer.data() + at, got - at, &written, nullptr)) {
        failure = GetLastError();
      } else if (written == 0) {
        failure = ERROR_DISK_FULL;
      }
    }
    if (failure != 0) break;
  }
  if (failure == 0 && !FlushFileBuffers(out)) failure = GetLastError();
  if (!CloseHandle(out) && failure == 0) failure = GetLastError();
  CloseHandle(in);
  if (failure != 0) DeleteFileW(target.c_str());
  return failure;
}

// The volume cannot give a file a second name (FAT, exFAT, a network
// share without links, another volume).
bool CannotLink(DWORD failure) {
  return failure == ERROR_NOT_SUPPORTED || failure == ERROR_INVALID_FUNCTION ||
         failure == ERROR_NOT_SAME_DEVICE || failure == ERROR_TOO_MANY_LINKS;
}

CommandOutcome GiveOldName(const RotationCommand& command) {
  const std::wstring source = WideName(command.source);
  const std::wstring target = WideName(command.target);
  // As for REN, the log must be free to lose its name: a process that
  // holds it without sharing deletion (a mailer that opens its log so)
  // fails the command here, before the old name stands for the log and
  // while nothing but the old log is changed.
  const HANDLE free_to_rename = CreateFileW(source.c_str(), DELETE, ShareAll, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (free_to_rename == INVALID_HANDLE_VALUE) return Failed(GetLastError());
  CloseHandle(free_to_rename);
  if (CreateHardLinkW(target.c_str(), source.c_str(), nullptr)) return {};
  const DWORD failure = GetLastError();
  if (!CannotLink(failure)) return Failed(failure);
  if (const DWORD copy_failure = CopyExclusive(source, target)) return Failed(copy_failure);
  return {};
}

// The part of a name after its directory.
std::wstring BaseName(const std::wstring& name) {
  const std::size_t separator = name.find_last_of(L"\\/:");
  return separator == std::wstring::npos ? name : name.substr(separator + 1);
}

// Replaces `target` by `source`, in the same directory, in one step even
// while the target is open (as the log is, by the run and the mailer):
// the rename of POSIX semantics, which NTFS on Windows 10 and later has.
// False, with the error, where the volume or the system does not.
// The directory a name lies in, as a full path.
std::wstring FullDirectoryOf(const std::wstring& name) {
  wchar_t full[32768];
  wchar_t* file_part = nullptr;
  const DWORD length = GetFullPathNameW(name.c_str(), 32768, full, &file_part);
  if (length == 0 || length >= 32768) return L"";
  std::wstring path(full, length);
  if (file_part != nullptr) path.resize(static_cast<std::size_t>(file_part - full));
  for (wchar_t& c : path) c = static_cast<wchar_t>(towlower(c));
  return path;
}

bool ReplaceOpenTarget(const std::wstring& source, const std::wstring& target) {
  // The rename names the new name within the source's directory: a target
  // elsewhere (a log named on another drive, "D:TRANSFER.LOG") is left to
  // the renames below, which refuse to move a file between drives.
  const std::wstring source_directory = FullDirectoryOf(source);
  if (source_directory.empty() || source_directory != FullDirectoryOf(target)) {
    SetLastError(ERROR_NOT_SAME_DEVICE);
    return false;
  }
  const HANDLE handle = CreateFileW(source.c_str(), DELETE | SYNCHRONIZE, ShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const std::wstring name = BaseName(target);
  const std::size_t size = sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(size);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  name.copy(rename->FileName, name.size());
  const bool replaced =
      SetFileInformationByHandle(handle, RenameWithFlags, rename, static_cast<DWORD>(size));
  const DWORD failure = GetLastError();
  CloseHandle(handle);
  SetLastError(failure);
  return replaced;
}

// Elsewhere an open file cannot be replaced, but it can be renamed: the
// log's name is moved away to a name of the run's own, the scratch file
// takes the freed name, and the name moved away is removed (the file
// stays under the old name; Windows removes the name itself once the last
// handle of the file is closed). A file that comes to stand under the
// log's name between the two renames is left there, and the log's name is
// not given back. 0, or the error of the failure.
DWORD ReplaceByRenamingAway(const std::wstring& source, const std::wstring& target,
                            const std::wstring& old_log) {
  const std::wstring away = target.substr(0, target.size() - BaseName(target).size()) + L"XFERSUM." +
                            std::to_wstring(GetCurrentProcessId());
  constexpr DWORD Through = MOVEFILE_WRITE_THROUGH;
  if (!MoveFileExW(target.c_str(), away.c_str(), Through)) return GetLastError();
  if (!MoveFileExW(source.c_str(), target.c_str(), Through)) {
    const DWORD failure = GetLastError();
    MoveFileExW(away.c_str(), target.c_str(), Through);
    return failure;
  }
  if (!DeleteFileW(away.c_str())) {
    // A read-only log can be renamed but its name not removed; the file
    // keeps its attributes under the old name.
    const DWORD attributes = GetFileAttributesW(away.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        SetFileAttributesW(away.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
      DeleteFileW(away.c_str());
      SetFileAttributesW(old_log.c_str(), attributes);
    }
  }
  return 0;
}

CommandOutcome SwapIntoPlace(const RotationCommand& command) {
  const std::wstring source = WideName(command.source);
  const std::wstring target = WideName(command.target);
  const std::optional<FileIdentity> at_target = IdentityOfName(target);
  if (!at_target || *at_target != command.previous) {
    return CommandOutcome{false, "the log was replaced during the run", true};
  }
  if (ReplaceOpenTarget(source, target)) return {};
  if (const DWORD failure = ReplaceByRenamingAway(source, target, WideName(command.check))) {
    return Failed(failure);
  }
  return {};
}

CommandOutcome RunBuiltIn(const RotationCommand& command) {
  switch (command.action) {
    case RotationCommand::Action::DeleteIfExists:
      return DeleteIfExists(command);
    case RotationCommand::Action::GiveOldName:
      return GiveOldName(command);
    case RotationCommand::Action::SwapIntoPlace:
      return SwapIntoPlace(command);
  }
  return {};
}

// Why CreateProcess cannot start the program (it takes the name as it
// stands, without searching the path), or empty when it may: a program
// that exists and is no directory is foreseen as startable.
std::string Unstartable(const std::wstring& program) {
  const DWORD attributes = GetFileAttributesW(program.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "does not exist";
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "is a directory";
  return {};
}

// A name in the board's code page, for the settings report.
std::string NarrowName(const std::wstring& name) {
  const int size = WideCharToMultiByte(CP_OEMCP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_OEMCP, 0, name.data(), static_cast<int>(name.size()), narrow.data(), size, nullptr,
                        nullptr);
  }
  return narrow;
}

CommandOutcome RunOutside(const std::wstring& interpreter, const RotationCommand& command) {
  // Refused before trying, by the rule that --check asks too.
  if (!Unstartable(interpreter).empty()) throw RunError(error::IllegalFunctionCall);
  std::wstring line = CommandLine(interpreter, {L"/C", WideName(command.text)});
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The interpreter writes to the console and the files the run was
  // given; no handle of the run's own is inheritable.
  if (!CreateProcessW(interpreter.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    throw RunError(error::IllegalFunctionCall);
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  const bool known = GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  if (!known) return CommandOutcome{false, "exit status unknown"};
  if (code == 0) return {};
  return CommandOutcome{false, "exit status " + std::to_string(code)};
}

// COMSPEC as the program sees it: empty when it is unset, empty, or names
// the system's own cmd.exe, whose commands the built-in steps carry out.
std::wstring Comspec() {
  const DWORD size = GetEnvironmentVariableW(L"COMSPEC", nullptr, 0);
  if (size <= 1) return {};
  std::wstring comspec(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"COMSPEC", comspec.data(), size);
  if (length == 0 || length >= size) return {};
  comspec.resize(length);
  wchar_t system[MAX_PATH];
  const UINT system_length = GetSystemDirectoryW(system, MAX_PATH);
  if (system_length > 0 && system_length < MAX_PATH &&
      SamePath(comspec, std::wstring(system, system_length) + L"\\cmd.exe")) {
    return {};
  }
  return comspec;
}

}  // namespace

CommandOutcome Win32CommandInterpreter::Run(const RotationCommand& command) {
  const std::wstring comspec = Comspec();
  if (!comspec.empty()) return RunOutside(comspec, command);
  return RunBuiltIn(command);
}

CommandOutcome Win32CommandInterpreter::Foresee(const RotationCommand&) {
  const std::wstring comspec = Comspec();
  if (!comspec.empty() && !Unstartable(comspec).empty()) throw RunError(error::IllegalFunctionCall);
  return {};
}

bool Win32CommandInterpreter::BuiltIn() const { return Comspec().empty(); }

std::optional<CommandInterpreter::Outside> Win32CommandInterpreter::OutsideInterpreter() const {
  const std::wstring comspec = Comspec();
  if (comspec.empty()) return std::nullopt;
  return Outside{NarrowName(comspec), Unstartable(comspec)};
}

}  // namespace xfersum
