// Named mutexes for the run's directories, waited for against a steady
// clock.
#include "platform/win32/win32_run_lock.h"

#include <algorithm>
#include <cstdio>

#include "base/run_error.h"
#include "platform/win32/win32_names.h"

namespace xfersum {
namespace {

// A mutex any user's run may wait for and take: a run of the Task
// Scheduler's account and one of the sysop's meet on it. Null when it
// cannot be made.
HANDLE OpenRunMutex(const FileIdentity& directory) {
  SECURITY_DESCRIPTOR everyone{};
  InitializeSecurityDescriptor(&everyone, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&everyone, TRUE, nullptr, FALSE);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &everyone, FALSE};
  return CreateMutexExW(&attributes, RunLockName(directory).c_str(), 0, SYNCHRONIZE | MUTEX_MODIFY_STATE);
}

}  // namespace

std::wstring RunLockName(const FileIdentity& directory) {
  wchar_t name[64];
  std::swprintf(name, 64, L"Global\\XFERSUM-RUN-%08llX-%016llX",
                static_cast<unsigned long long>(directory.device),
                static_cast<unsigned long long>(directory.inode));
  return name;
}

Win32RunLock::Win32RunLock(std::chrono::milliseconds wait_limit) : wait_limit_(wait_limit) {}

Win32RunLock::~Win32RunLock() { Release(); }

void Win32RunLock::Acquire(const std::vector<std::string>& directories,
                           const std::function<void()>& on_wait) {
  // Every mutex goes to held_ as soon as it is open (the room is made
  // first), so that Release closes it whatever happens.
  held_.reserve(held_.size() + directories.size());
  const std::size_t first = held_.size();
  for (const std::string& name : directories) {
    const std::optional<FileIdentity> identity = IdentityOfName(name.empty() ? L"." : WideName(name));
    if (!identity) continue;
    if (std::any_of(held_.begin(), held_.end(), [&](const Directory& d) { return d.identity == *identity; })) {
      continue;
    }
    const HANDLE mutex = OpenRunMutex(*identity);
    if (mutex == nullptr) continue;
    held_.push_back(Directory{*identity, mutex, false});
  }
  const auto wanted = held_.begin() + static_cast<std::ptrdiff_t>(first);
  std::sort(wanted, held_.end(), [](const Directory& a, const Directory& b) { return a.identity < b.identity; });

  bool waiting = false;
  std::chrono::steady_clock::time_point give_up;
  for (std::size_t k = first; k < held_.size(); ++k) {
    DWORD waited = WaitForSingleObject(held_[k].mutex, 0);
    if (waited == WAIT_TIMEOUT) {
      if (!waiting) {
        waiting = true;
        give_up = std::chrono::steady_clock::now() + wait_limit_;
        on_wait();
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          give_up - std::chrono::steady_clock::now());
      waited = WaitForSingleObject(held_[k].mutex, left.count() > 0 ? static_cast<DWORD>(left.count()) : 0);
      if (waited == WAIT_TIMEOUT) {
        Release();
        throw RunError(error::PermissionDenied);
      }
    }
    // An abandoned mutex is one whose holder ended without letting go: it
    // is ours now like any other. A wait that fails leaves the directory
    // unlocked.
    held_[k].owned = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  }
}

void Win32RunLock::Release() noexcept {
  for (const Directory& directory : held_) {
    if (directory.owned) ReleaseMutex(directory.mutex);
    CloseHandle(directory.mutex);
  }
  held_.clear();
}

}  // namespace xfersum
