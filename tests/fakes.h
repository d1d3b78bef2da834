// Test doubles for the host: a console that records bytes, an in-memory
// file system, a fixed clock, a command interpreter and a run lock that
// record what they were asked, and a current directory that records where
// it went.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "platform/host.h"
#include "platform/working_directory.h"

namespace xfersum::testing {

class FakeConsole : public Console {
 public:
  bool terminal = false;
  bool interactive = false;
  int width = 80;
  std::string out;  // everything written, screen control shown as markers
  std::string errors;  // everything written to the error stream
  int key_waits = 0;

  bool IsTerminal() const override { return terminal; }
  int Width() const override { return width; }
  void Write(std::string_view bytes) override { out.append(bytes); }
  void ClearScreen() override {
    if (terminal) out += "<CLS>";
  }
  void MoveToColumn(int column) override {
    if (terminal) out += "<COL" + std::to_string(column) + ">";
  }
  bool IsInteractive() const override { return interactive; }
  void WaitForKey() override { ++key_waits; }
  void Flush() override {}
  void WriteError(std::string_view bytes) override { errors.append(bytes); }
};

class MemoryFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  // Names whose opening fails with the given run-time error.
  std::map<std::string, int> failures;
  // The size of every write to each file since it was opened.
  std::map<std::string, std::vector<std::size_t>> writes;

  std::unique_ptr<InputFile> OpenForReading(const std::string& name) override {
    Fail(name);
    auto it = files.find(name);
    if (it == files.end()) throw RunError(error::FileNotFound);
    return std::make_unique<Input>(it->second, IdentityFor(name));
  }
  std::unique_ptr<OutputFile> OpenForWriting(const std::string& name) override {
    Fail(name);
    files[name].clear();
    writes[name].clear();
    return std::make_unique<Output>(files[name], writes[name], IdentityFor(name));
  }
  std::unique_ptr<OutputFile> CreateNew(const std::string& name) override {
    Fail(name);
    if (files.count(name)) throw RunError(error::PathFileAccessError);
    return OpenForWriting(name);
  }
  std::unique_ptr<OutputFile> OpenForAppending(const std::string& name) override {
    Fail(name);
    if (!files.count(name)) throw RunError(error::PathNotFound);
    return std::make_unique<Output>(files[name], writes[name], IdentityFor(name));
  }
  std::optional<FileIdentity> IdentityOf(const std::string& name) override {
    if (!files.count(name)) return std::nullopt;
    return IdentityFor(name);
  }
  NameKind KindOf(const std::string& name) override {
    return files.count(name) ? NameKind::File : NameKind::Missing;
  }
  bool SameFile(const std::string& a, const std::string& b) override { return a == b; }
  bool SameEntry(const std::string& a, const std::string& b) override { return a == b; }
  void Rename(const std::string& from, const std::string& to) override {
    Fail(from);
    auto it = files.find(from);
    if (it == files.end()) throw RunError(error::PathNotFound);
    files[to] = it->second;
    files.erase(from);
  }
  void Remove(const std::string& name) override {
    Fail(name);
    files.erase(name);
  }
  // Writing fails, or would, as opening does: by `failures`.
  void ProbeWriting(const std::string& name, WriteKind) override { Fail(name); }
  // Names only their owner may remove (a directory's sticky bit).
  std::set<std::string> kept_for_owner;
  bool KeptForItsOwner(const std::string& name) override { return kept_for_owner.count(name) > 0; }
  // Names of `files` that differ only in the case of their ASCII letters.
  std::optional<std::string> NameInOtherCase(const std::string& name) override {
    if (files.count(name)) return std::nullopt;
    const auto lower = [](std::string text) {
      for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      return text;
    };
    for (const auto& [other, bytes] : files) {
      if (lower(other) == lower(name)) return other;
    }
    return std::nullopt;
  }
  bool drive_letters = false;
  bool TakesDriveLetters() const override { return drive_letters; }

 private:
  class Input : public InputFile {
   public:
    Input(std::string data, FileIdentity id) : data_(std::move(data)), id_(id) {}
    std::size_t Read(char* buffer, std::size_t size) override {
      std::size_t n = std::min(size, data_.size() - pos_);
      data_.copy(buffer, n, pos_);
      pos_ += n;
      return n;
    }
    std::size_t ReadAt(char* buffer, std::size_t size, std::uint64_t offset) override {
      if (offset >= data_.size()) return 0;
      const std::size_t n = std::min<std::size_t>(size, data_.size() - offset);
      data_.copy(buffer, n, offset);
      return n;
    }
    FileIdentity Identity() const override { return id_; }

   private:
    std::string data_;
    std::size_t pos_ = 0;
    FileIdentity id_;
  };
  class Output : public OutputFile {
   public:
    Output(std::string& sink, std::vector<std::size_t>& writes, FileIdentity id)
        : sink_(sink), writes_(writes), id_(id) {}
    void Write(const char* data, std::size_t size) override {
      sink_.append(data, size);
      writes_.push_back(size);
    }
    void Sync() override {}
    void Close() override {}
    FileIdentity Identity() const override { return id_; }

   private:
    std::string& sink_;
    std::vector<std::size_t>& writes_;
    FileIdentity id_;
  };
  void Fail(const std::string& name) {
    if (auto it = failures.find(name); it != failures.end()) throw RunError(it->second);
  }
  FileIdentity IdentityFor(const std::string& name) {
    auto [it, added] = ids_.try_emplace(name, ids_.size() + 1);
    return FileIdentity{1, it->second};
  }
  std::map<std::string, std::uint64_t> ids_;
};

class FixedClock : public Clock {
 public:
  LocalDate today{1991, 7, 5};
  double seconds = 3600.0;
  LocalDate Today() override { return today; }
  double SecondsSinceMidnight() override { return seconds; }
};

class RecordingCommands : public CommandInterpreter {
 public:
  std::vector<RotationCommand> asked;
  bool built_in = true;
  CommandOutcome Run(const RotationCommand& command) override {
    asked.push_back(command);
    return {};
  }
  CommandOutcome Foresee(const RotationCommand&) override { return {}; }
  bool BuiltIn() const override { return built_in; }
  std::optional<Outside> OutsideInterpreter() const override {
    if (built_in) return std::nullopt;
    return Outside{"recorder", ""};
  }
};

// Notes each Acquire's directories and counts the releases. With
// `held_by_another` an Acquire calls its on_wait (once) and then, with
// `wait_times_out` as well, gives up with error 70 as a wait past the limit
// does. `on_release` runs at each release, to look at the run just then.
class RecordingRunLock : public RunLock {
 public:
  std::vector<std::vector<std::string>> acquired;
  int releases = 0;
  bool held_by_another = false;
  bool wait_times_out = false;
  std::function<void()> on_release;

  void Acquire(const std::vector<std::string>& directories,
               const std::function<void()>& on_wait) override {
    acquired.push_back(directories);
    if (!held_by_another) return;
    on_wait();
    if (wait_times_out) throw RunError(error::PermissionDenied);
  }
  void Release() noexcept override {
    ++releases;
    if (on_release) on_release();
  }
};

// A current directory that only notes each directory entered; the names
// in `refusals` cannot be entered, for the reason given.
class FakeWorkingDirectory : public WorkingDirectory {
 public:
  std::vector<std::string> entered;
  std::map<std::string, std::string> refusals;

  DirectoryChange Enter(const std::string& directory) override {
    if (auto it = refusals.find(directory); it != refusals.end()) return {false, it->second};
    entered.push_back(directory);
    return {};
  }
};

// A whole host of fakes, for running the program in memory.
struct FakeHost {
  FakeConsole console;
  MemoryFileSystem files;
  FixedClock clock;
  RecordingCommands commands;
  RecordingRunLock run_lock;
  Host host{console, files, clock, commands, run_lock};
};

}  // namespace xfersum::testing
