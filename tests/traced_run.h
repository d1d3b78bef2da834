// Runs a program under strace, so that a test can kill it or stop it at a
// chosen system call and read back the calls it made; and finds the calls
// of the log's rotation in the trace of a run on a board.
//
// strace counts the calls of each name for each thread on its own
// (`when=k` is the thread's k-th call of that name), so a call is named by
// its thread, its name and its number among that thread's calls of the
// name. A signal injected at a call is sent as the call enters; SIGKILL
// then ends the program before the call is carried out (error= also puts
// an invalid call in its place), while SIGSTOP takes effect as the call
// returns, after it was carried out. A kill just after a call is thus a
// stop there, then SIGKILL.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "board_builder.h"
#include "program_run.h"

namespace xfersum::testing {

inline bool StraceAvailable() {
  static const bool available = std::system("strace -V >/dev/null 2>&1") == 0;
  return available;
}

// One system call as `strace -f -y` writes it down.
struct Syscall {
  std::size_t thread = 0;  // 0 the main thread, then threads in the order they were started
  std::string name;
  std::size_t nth = 0;     // 1 for the thread's first call of this name
  std::string arguments;   // as written, the run's directory shown as <dir>
  std::string result;      // "?" when the program died in the call

  std::string Text() const { return name + "(" + arguments + ")"; }
  std::string Label() const {
    std::string label = name + " #" + std::to_string(nth);
    if (thread != 0) label += " of thread " + std::to_string(thread);
    return label + ": " + Text() + " = " + result;
  }
};

struct Trace {
  std::vector<Syscall> calls;  // in the order they began
  std::vector<pid_t> threads;  // the process id of each thread
  bool killed = false;         // "+++ killed by SIGKILL +++"
  std::set<pid_t> stopped;     // the threads that reached a stop by SIGSTOP

  // The thread's last call, or nothing.
  const Syscall* LastCallOf(std::size_t thread) const {
    for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
      if (call->thread == thread) return &*call;
    }
    return nullptr;
  }
  // How many calls of `name` the thread made.
  std::size_t CountOf(std::size_t thread, const std::string& name) const {
    std::size_t n = 0;
    for (const Syscall& call : calls) n += call.thread == thread && call.name == name;
    return n;
  }
};

namespace trace_detail {

inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Addresses differ from run to run; what they point at is written out.
inline std::string WithoutAddresses(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "0x") == 0 && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += "0x?";
      i += 2;
      while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
      --i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits "name(arguments) = result": the last " = " after a closing
// parenthesis and blanks (strace lines the results up with blanks).
inline bool SplitCall(const std::string& text, std::string* name, std::string* arguments,
                      std::string* result) {
  const std::size_t open = text.find('(');
  if (open == std::string::npos || open == 0) return false;
  for (std::size_t at = text.rfind(" = "); at != std::string::npos && at > open;
       at = text.rfind(" = ", at - 1)) {
    std::size_t close = at;
    while (close > open && text[close - 1] == ' ') --close;
    if (close > open && text[close - 1] == ')') {
      *name = text.substr(0, open);
      *arguments = text.substr(open + 1, close - 1 - (open + 1));
      *result = text.substr(at + 3);
      return true;
    }
  }
  return false;
}

}  // namespace trace_detail

// Reads what `strace -f -y -o` wrote. `dir` (the directory the program ran
// in) is written <dir> in the calls.
inline Trace ParseTrace(const std::string& text, const std::string& dir) {
  using namespace trace_detail;
  struct Line {
    pid_t tid;
    std::string rest;
  };
  std::vector<Line> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t digits = line.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos || line[digits] != ' ') continue;
    const std::size_t rest = line.find_first_not_of(' ', digits);
    if (rest == std::string::npos) continue;
    lines.push_back({static_cast<pid_t>(std::stol(line.substr(0, digits))), line.substr(rest)});
  }

  Trace trace;
  // The threads: the program first, then each as a clone returns it.
  std::map<pid_t, std::size_t> thread_of;
  auto thread_index = [&](pid_t tid) {
    auto [it, added] = thread_of.emplace(tid, trace.threads.size());
    if (added) trace.threads.push_back(tid);
    return it->second;
  };
  if (!lines.empty()) thread_index(lines.front().tid);
  std::vector<std::pair<pid_t, std::string>> whole;  // the calls, in the order they began
  // The call of each thread that began on one line and ends on a later one.
  std::map<pid_t, std::size_t> unfinished_slot;
  const std::string cut = " <unfinished ...>";
  for (const Line& line : lines) {
    const std::string& rest = line.rest;
    if (rest.starts_with("+++ killed by SIGKILL")) trace.killed = true;
    if (rest.starts_with("--- stopped by SIGSTOP")) trace.stopped.insert(line.tid);
    if (rest.starts_with("---") || rest.starts_with("+++")) continue;
    if (rest.starts_with("<... ")) {
      const std::size_t end = rest.find(" resumed>");
      auto slot = unfinished_slot.find(line.tid);
      if (end == std::string::npos || slot == unfinished_slot.end()) continue;
      whole[slot->second].second += rest.substr(end + 9);
      unfinished_slot.erase(slot);
      continue;
    }
    if (rest.ends_with(cut)) {
      unfinished_slot[line.tid] = whole.size();
      whole.push_back({line.tid, rest.substr(0, rest.size() - cut.size())});
      continue;
    }
    whole.push_back({line.tid, rest});
  }
  // A clone's result is the new thread's id: the threads are numbered in
  // the order they were started, whichever wrote first.
  for (const auto& [tid, call] : whole) {
    std::string name, arguments, result;
    if (!SplitCall(call, &name, &arguments, &result)) continue;
    if ((name == "clone" || name == "clone3" || name == "fork" || name == "vfork") &&
        !result.empty() && std::isdigit(static_cast<unsigned char>(result[0]))) {
      thread_index(tid);
      thread_index(static_cast<pid_t>(std::stol(result)));
    }
  }
  std::map<std::pair<std::size_t, std::string>, std::size_t> counts;
  for (const auto& [tid, call] : whole) {
    Syscall syscall;
    if (!SplitCall(call, &syscall.name, &syscall.arguments, &syscall.result)) {
      // Died in the call before it returned.
      const std::size_t open = call.find('(');
      if (open == std::string::npos || open == 0) continue;
      syscall.name = call.substr(0, open);
      syscall.arguments = call.substr(open + 1);
      syscall.result = "?";
    }
    // Killed as it entered: strace wrote the arguments it had then.
    if (const std::size_t cut_at = syscall.arguments.find(cut); cut_at != std::string::npos) {
      syscall.arguments.erase(cut_at);
      while (!syscall.arguments.empty() &&
             (syscall.arguments.back() == ' ' || syscall.arguments.back() == ',')) {
        syscall.arguments.pop_back();
      }
    }
    syscall.thread = thread_index(tid);
    syscall.arguments = WithoutAddresses(ReplaceAll(syscall.arguments, dir, "<dir>"));
    syscall.result = ReplaceAll(syscall.result, dir, "<dir>");
    syscall.nth = ++counts[{syscall.thread, syscall.name}];
    trace.calls.push_back(syscall);
  }
  return trace;
}

// Where a run ends or stops: as the call enters, before it is carried
// out, or as it returns.
enum class When { JustBefore, JustAfter };

// An injection that kills the program as the call enters, before it is
// carried out.
inline std::string KillBefore(const Syscall& call) {
  return "inject=" + call.name + ":error=EINTR:signal=SIGKILL:when=" + std::to_string(call.nth);
}

// An injection that stops the program as the call returns, after it was
// carried out.
inline std::string StopAfter(const Syscall& call) {
  return "inject=" + call.name + ":signal=SIGSTOP:when=" + std::to_string(call.nth);
}

// Nothing, when the run's trace shows it ended or stopped at `call` (its
// thread's last call is that call, from a run like the one `call` was read
// from); otherwise where it did.
inline std::string WhereItLanded(const Trace& trace, const Syscall& call, When when) {
  const bool carried_out = when == When::JustAfter;
  const Syscall* last = trace.LastCallOf(call.thread);
  if (last == nullptr) return "the thread made no call";
  // A call that did not return shows the arguments it entered with (a
  // read's buffer is written out only as it returns).
  const bool same_arguments = carried_out ? last->arguments == call.arguments
                                          : call.arguments.starts_with(last->arguments);
  if (last->name != call.name || last->nth != call.nth || !same_arguments) {
    return "the thread's last call is " + last->Label();
  }
  if (carried_out && last->result != call.result) return "the call returned " + last->result;
  if (!carried_out && last->result != "?") return "the call was carried out: " + last->result;
  return "";
}

// A program run under strace in `dir`, at the boards' date, with the
// built-in interpreter, its standard output in a file, no standard input.
class TracedRun {
 public:
  explicit TracedRun(const std::string& dir, const std::vector<std::string>& injections = {},
                     const std::vector<std::string>& program = {XFERSUM_BINARY})
      : dir_(dir), trace_path_(files_ / "trace"), console_path_(files_ / "console") {
    RemoveStaleClockFiles();
    std::vector<std::string> arguments = {"strace", "-f", "-y", "-o", trace_path_, "-e",
                                          "trace=%file,%desc,%process"};
    for (const auto& [name, value] : FixedDateVariables(kBoardRunDate)) {
      arguments.insert(arguments.end(), {"-E", name + "=" + value});
    }
    // A leak check would stop the traced program: it traces the program
    // itself, and a process has one tracer.
    const char* asan = std::getenv("ASAN_OPTIONS");
    arguments.insert(arguments.end(), {"-E", "ASAN_OPTIONS=" + std::string(asan ? asan : "") +
                                                 ":detect_leaks=0",
                                       "-E", "COMSPEC"});
    for (const std::string& injection : injections) arguments.insert(arguments.end(), {"-e", injection});
    arguments.push_back("--");
    arguments.insert(arguments.end(), program.begin(), program.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string errors = files_ / "errors";

    strace_ = fork();
    if (strace_ < 0) throw std::runtime_error("fork failed");
    if (strace_ == 0) {
      // A process group of its own: stopped, the program's group is
      // never orphaned (which would have the kernel hang it up), whatever
      // the test's own group is.
      setpgid(0, 0);
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open(console_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      execvp("strace", argv.data());
      _exit(127);
    }
  }

  // A run still going is killed; strace then ends with it. (Killing
  // strace alone would let the program go on, stopped or not.)
  ~TracedRun() {
    if (strace_ <= 0 || ended_) return;
    if (program_ <= 0) {
      const Trace trace = ReadTrace();
      if (!trace.threads.empty()) program_ = trace.threads.front();
    }
    // Only a process strace still holds is the program's.
    kill(program_ > 0 && IsStraceChild(program_) ? program_ : strace_, SIGKILL);
    Wait();
  }
  TracedRun(const TracedRun&) = delete;
  TracedRun& operator=(const TracedRun&) = delete;

  // Waits until every thread of the program stands stopped by an injected
  // SIGSTOP; false when the run ended first or a minute went by.
  bool WaitUntilStopped() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
      int status = 0;
      if (!ended_ && waitpid(strace_, &status, WNOHANG) == strace_) {
        ended_ = true;
        status_ = status;
      }
      if (ended_) return false;
      const Trace trace = ReadTrace();
      if (!trace.threads.empty()) program_ = trace.threads.front();
      if (program_ > 0 && IsStraceChild(program_) && AllStopped(trace)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // For a program that stands stopped.
  void Continue() const {
    if (program_ > 0 && IsStraceChild(program_)) kill(program_, SIGCONT);
  }
  void Kill() const {
    if (program_ > 0 && IsStraceChild(program_)) kill(program_, SIGKILL);
  }

  // Waits for the run to end: the program's exit status, 128 + the signal
  // when a signal ended it.
  int Wait() {
    if (!ended_) {
      while (waitpid(strace_, &status_, 0) < 0 && errno == EINTR) {
      }
      ended_ = true;
    }
    const Trace trace = ReadTrace();
    if (!trace.threads.empty()) program_ = trace.threads.front();
    if (trace.killed && program_ > 0) ForgetClockOf(program_);
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return -1;
  }

  Trace ReadTrace() const { return ParseTrace(ReadFile(trace_path_), dir_); }
  std::string Console() const { return ReadFile(console_path_); }
  // What strace itself reported, for a failure's message.
  std::string Errors() const { return ReadFile(files_ / "errors"); }

 private:
  // The state and parent of a process or thread, from /proc.
  static bool StatOf(const std::string& path, char* state, pid_t* parent) {
    const std::string stat = ReadFile(path);
    const std::size_t after_name = stat.rfind(") ");
    if (after_name == std::string::npos) return false;
    std::istringstream fields(stat.substr(after_name + 2));
    long ppid = 0;
    if (!(fields >> *state >> ppid)) return false;
    *parent = static_cast<pid_t>(ppid);
    return true;
  }

  // The first process of the trace is the one strace started.
  bool IsStraceChild(pid_t pid) const {
    char state = 0;
    pid_t parent = 0;
    return StatOf("/proc/" + std::to_string(pid) + "/stat", &state, &parent) && parent == strace_;
  }

  // Every thread the host still lists has reached its stop.
  bool AllStopped(const Trace& trace) const {
    namespace fs = std::filesystem;
    std::error_code failed;
    bool any = false;
    for (const fs::directory_entry& task :
         fs::directory_iterator("/proc/" + std::to_string(program_) + "/task", failed)) {
      const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
      if (!trace.stopped.contains(tid)) return false;
      char state = 0;
      pid_t parent = 0;
      if (!StatOf(task.path() / "stat", &state, &parent)) return false;
      if (state != 't' && state != 'T') return false;
      any = true;
    }
    return any && !failed;
  }

  TempDir files_;
  std::string dir_;
  std::string trace_path_;
  std::string console_path_;
  pid_t strace_ = -1;
  pid_t program_ = 0;
  bool ended_ = false;
  int status_ = 0;
};

// --- The rotation in the trace of a run on a board ------------------------------

// The calls that change files or read them, by name: those a kill may land
// before or after.
inline bool ChangesOrReadsFiles(const std::string& name) {
  static const std::set<std::string> names = {
      "read",     "pread64",   "readv",     "preadv",     "write",     "pwrite64",
      "writev",   "pwritev",   "fsync",     "fdatasync",  "sync_file_range", "close",
      "open",     "openat",    "openat2",   "creat",      "link",      "linkat",
      "rename",   "renameat",  "renameat2", "unlink",     "unlinkat",  "ftruncate",
      "truncate", "fallocate", "copy_file_range", "sendfile", "splice", "syncfs"};
  return names.contains(name);
}

// The calls that look at files without changing them: they come in the
// same number in every run, as the calls above do.
inline bool LooksAtFiles(const std::string& name) {
  static const std::set<std::string> names = {"newfstatat", "fstat", "statx", "stat", "lstat",
                                              "lseek", "fcntl", "flock", "readlink", "readlinkat",
                                              "access", "faccessat", "faccessat2", "getdents64"};
  return names.contains(name);
}

// Whether the call names the log's directory or a file in it.
inline bool InLogDirectory(const Board& board, const Syscall& call) {
  std::string relative = board.LogDir();
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  const std::string absolute = "<dir>/" + relative;  // ends in a slash
  const std::string text = call.arguments + " = " + call.result;
  const std::string bare = relative.substr(0, relative.size() - 1);
  return text.find(absolute) != std::string::npos ||
         text.find("<dir>/" + bare + ">") != std::string::npos ||
         text.find("\"" + relative) != std::string::npos ||
         text.find("\"" + bare + "\"") != std::string::npos;
}

// Where a trace of a run on the board holds the scan's end and the rotation.
struct RotationInTrace {
  std::size_t first_read = 0;  // the scan's first read of the log
  std::size_t scan_end = 0;    // its first read at the log's end
  std::size_t swap = 0;        // the first rename that moves the scratch file
  std::size_t last = 0;        // the last call in the log's directory
};

// Finds them; throws when the trace holds no scan of the log or no swap.
inline RotationInTrace FindRotation(const Board& board, const Trace& trace) {
  const std::string log_name = board.log_file.substr(board.LogDir().size());
  std::string relative_log = board.log_file;
  for (char& c : relative_log) {
    if (c == '\\') c = '/';
  }
  const std::string log_path = "<dir>/" + relative_log + ">";
  std::set<std::string> descriptors;  // as reads name them: "5<<dir>/NET/TRANSFER.LOG>"
  RotationInTrace found;
  bool first_read = false;
  bool scan_end = false;
  bool swap = false;
  for (std::size_t i = 0; i < trace.calls.size(); ++i) {
    const Syscall& call = trace.calls[i];
    if ((call.name == "openat" || call.name == "open") && call.result.ends_with("<" + log_path)) {
      descriptors.insert(call.result);
    }
    const std::string read_from = call.arguments.substr(0, call.arguments.find(','));
    const bool reads_log = (call.name == "read" || call.name == "pread64") &&
                           descriptors.contains(read_from);
    if (reads_log && !first_read) {
      found.first_read = i;
      first_read = true;
    }
    if (reads_log && !scan_end && call.result == "0") {
      found.scan_end = i;
      scan_end = true;
    }
    if (!swap && scan_end && call.name.starts_with("rename") &&
        call.arguments.find("SCRATCH.LOG") != std::string::npos) {
      found.swap = i;
      swap = true;
    }
    if (InLogDirectory(board, call)) found.last = i;
  }
  if (!first_read || !scan_end) throw std::runtime_error("no scan of " + log_name + " in the trace");
  if (!swap) throw std::runtime_error("no rename of the scratch file in the trace");
  return found;
}

// Whether the thread's calls of this name and number are the only ones:
// no other thread makes as many calls of the name, so an injection at
// that number meets this call whatever the threads' timing.
inline bool OnlyThreadToReach(const Trace& trace, const Syscall& call) {
  for (std::size_t thread = 0; thread < trace.threads.size(); ++thread) {
    if (thread != call.thread && trace.CountOf(thread, call.name) >= call.nth) return false;
  }
  return true;
}

}  // namespace xfersum::testing
