// Runs of the built program killed at each system call of the copy's end
// and of the log's rotation, once just before the call and once just after
// it, with the built-in interpreter on a small board (two days before the
// kept days, seven kept days, an old log from the run before). At every
// kill the log's name holds a file and every record of the log stands in
// the log or the old log; then a mailer appends records, two whole runs
// follow, and the log holds the kept days and the mailer's records, each
// once, with no scratch file left. The calls are read from the trace of a
// whole run on the same board; each kill is checked to have landed at its
// call. On a board whose copy of the kept days takes several writes, the
// same at its first, a middle and its last write. The harness itself is
// shown first on a known program.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board_builder.h"
#include "traced_run.h"

namespace xfersum {
namespace {

using testing::AppendByName;
using testing::Board;
using testing::CopiedForm;
using testing::ExchangesOn;
using testing::FileExists;
using testing::FindRotation;
using testing::KillBefore;
using testing::MailerRecord;
using testing::ReadFile;
using testing::Records;
using testing::RecordsOf;
using testing::RotationInTrace;
using testing::StopAfter;
using testing::Syscall;
using testing::TempDir;
using testing::Trace;
using testing::TracedRun;
using testing::When;
using testing::WhereItLanded;
using testing::WriteFile;

constexpr int kKilled = 128 + SIGKILL;

std::string Named(When when, const Syscall& call) {
  return (when == When::JustBefore ? "killed just before " : "killed just after ") + call.Label();
}

// Runs `program` under strace killed at `call` (of a run like the one it
// was read from); the empty text when the kill landed there, else where it
// did land.
std::string KillAt(const std::string& dir, const Syscall& call, When when,
                   const std::vector<std::string>& program = {XFERSUM_BINARY}) {
  TracedRun run(dir, {when == When::JustBefore ? KillBefore(call) : StopAfter(call)}, program);
  if (when == When::JustAfter) {
    if (!run.WaitUntilStopped()) return "the run did not stop after the call: " + run.Errors();
    run.Kill();
  }
  const int status = run.Wait();
  if (status != kKilled) return "the run was not killed but ended with " + std::to_string(status);
  return WhereItLanded(run.ReadTrace(), call, when);
}

// --- The harness, on a known program -------------------------------------------

// rm removes its file with one call: killed just before it the file
// stays, killed just after it the file is gone; stopped just after it the
// file is gone while rm stands stopped, and rm goes on when continued.
TEST(TracedRunHarness, KillsAndStopsAtTheChosenCall) {
  if (!testing::StraceAvailable()) GTEST_SKIP() << "strace is not installed";
  const std::vector<std::string> rm = {"rm", "victim"};
  TempDir traced;
  WriteFile(traced / "victim", "x");
  TracedRun whole(traced.path(), {}, rm);
  ASSERT_EQ(whole.Wait(), 0) << whole.Errors();
  ASSERT_FALSE(FileExists(traced / "victim"));
  const Trace trace = whole.ReadTrace();
  const Syscall* removal = nullptr;
  for (const Syscall& call : trace.calls) {
    if (call.name.starts_with("unlink") && call.arguments.find("\"victim\"") != std::string::npos) {
      removal = &call;
    }
  }
  ASSERT_NE(removal, nullptr) << "rm made no unlink of its file";

  struct Case {
    When when;
    bool file_stays;
  };
  for (const Case& c : {Case{When::JustBefore, true}, Case{When::JustAfter, false}}) {
    TempDir dir;
    WriteFile(dir / "victim", "x");
    EXPECT_EQ(KillAt(dir.path(), *removal, c.when, rm), "") << "case: " << Named(c.when, *removal);
    EXPECT_EQ(FileExists(dir / "victim"), c.file_stays) << "case: " << Named(c.when, *removal);
  }

  TempDir dir;
  WriteFile(dir / "victim", "x");
  TracedRun stopped(dir.path(), {StopAfter(*removal)}, rm);
  ASSERT_TRUE(stopped.WaitUntilStopped()) << stopped.Errors();
  EXPECT_FALSE(FileExists(dir / "victim"));
  EXPECT_EQ(WhereItLanded(stopped.ReadTrace(), *removal, When::JustAfter), "");
  stopped.Continue();
  EXPECT_EQ(stopped.Wait(), 0);
}

// --- The rotation ---------------------------------------------------------------

// Two days before the kept days, seven kept days, each of `exchanges`
// exchanges: with one, the copy of the kept days is one write of the
// scratch file; with 300, several.
CopiedForm BoardLog(int exchanges = 1) {
  return ExchangesOn({"06-27-91", "06-28-91", "06-29-91", "06-30-91", "07-01-91", "07-02-91",
                      "07-03-91", "07-04-91", "07-05-91"},
                     "06-29-91", exchanges);
}

const std::string kOldLogBefore = "the log before the last run\r\n";

void Lay(const Board& board, const CopiedForm& log) {
  board.Lay(log.Bytes());
  WriteFile(board.OldLog(), kOldLogBefore);
}

// A whole run of the board under strace, and the calls a kill may land
// at: the scan's first read of the log (the scratch file made, nothing of
// the copy in it yet), then from the scan's read at the log's end to the
// last call in the log's directory, each call there that changes or reads
// a file.
struct WholeRun {
  int status = -1;
  std::string log;
  std::string old_log;
  bool scratch_left = true;
  Trace trace;
  RotationInTrace rotation;
  std::vector<Syscall> kill_points;
};

WholeRun TraceWholeRun(const CopiedForm& log) {
  WholeRun run;
  Board board;
  Lay(board, log);
  TracedRun traced(board.dir.path());
  run.status = traced.Wait();
  run.log = ReadFile(board.Log());
  run.old_log = ReadFile(board.OldLog());
  run.scratch_left = FileExists(board.Scratch());
  run.trace = traced.ReadTrace();
  run.rotation = FindRotation(board, run.trace);
  const RotationInTrace& rotation = run.rotation;
  if (rotation.first_read < rotation.scan_end) run.kill_points.push_back(run.trace.calls[rotation.first_read]);
  for (std::size_t i = rotation.scan_end; i <= rotation.last; ++i) {
    const Syscall& call = run.trace.calls[i];
    if (testing::ChangesOrReadsFiles(call.name) && testing::InLogDirectory(board, call)) {
      run.kill_points.push_back(call);
    }
  }
  return run;
}

// The whole run trimmed as a run outside strace does.
void ExpectItRotated(const WholeRun& whole, const CopiedForm& log) {
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(whole.log, log.Kept());
  EXPECT_EQ(whole.old_log, log.Bytes());
  EXPECT_FALSE(whole.scratch_left);
}

const WholeRun& TracedWholeRun() {
  static const WholeRun whole = TraceWholeRun(BoardLog());
  return whole;
}

// The whole run rotates as a run outside strace does, and every kill point
// is one that an injection meets whatever the threads' timing.
TEST(RotationKill, TheWholeRunShowsTheCallsToKillAt) {
  if (!testing::StraceAvailable()) GTEST_SKIP() << "strace is not installed";
  const WholeRun& whole = TracedWholeRun();
  ExpectItRotated(whole, BoardLog());
  ASSERT_FALSE(whole.kill_points.empty());
  bool renames_scratch = false;
  for (const Syscall& call : whole.kill_points) {
    EXPECT_TRUE(testing::OnlyThreadToReach(whole.trace, call))
        << "another thread makes as many calls of this name: " << call.Label();
    renames_scratch |= call.name.starts_with("rename") &&
                       call.arguments.find("SCRATCH.LOG") != std::string::npos;
  }
  EXPECT_TRUE(renames_scratch);
}

// The call of `trace` that stands where `call` stands in `reference`: the
// same thread's call of the same name and arguments, as many of those
// before it; or nothing.
std::optional<Syscall> SameCallIn(const Trace& trace, const Trace& reference, const Syscall& call) {
  const auto alike = [&](const Syscall& c) {
    return c.thread == call.thread && c.name == call.name && c.arguments == call.arguments;
  };
  std::size_t before = 0;
  for (const Syscall& c : reference.calls) {
    if (c.name == call.name && c.thread == call.thread && c.nth == call.nth) break;
    before += alike(c);
  }
  for (const Syscall& c : trace.calls) {
    if (alike(c) && before-- == 0) return c;
  }
  return std::nullopt;
}

// The checks of one kill point, on a board of `log` whose whole run is
// `whole`.
void KillAndRecover(const CopiedForm& log, const WholeRun& whole, const Syscall& call, When when) {
  const std::string name = Named(when, call);
  // The calls a run makes before the rotation can differ by one now and
  // then on a busy machine (another process's lock met, a clock file of
  // the preloaded library found), which moves the call a count names: a
  // kill that landed elsewhere is made again on a board laid afresh.
  // Where three kills landed elsewhere, the runs make one call more or
  // fewer now than the traced run did: the call is found again in a run
  // traced afresh.
  std::optional<Board> laid;
  std::string landed;
  Syscall target = call;
  for (int attempt = 0; attempt < 6; ++attempt) {
    if (attempt == 3) {
      if (const auto again = SameCallIn(TraceWholeRun(log).trace, whole.trace, call)) target = *again;
    }
    laid.emplace();
    Lay(*laid, log);
    landed = KillAt(laid->dir.path(), target, when);
    if (landed.empty()) break;
  }
  EXPECT_EQ(landed, "") << "case: " << name;
  if (!landed.empty()) return;  // what follows would not be about this call
  Board& board = *laid;

  // At the kill.
  struct stat st{};
  EXPECT_EQ(stat(board.Log().c_str(), &st), 0) << "case: " << name << ": no file under the log's name";
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "case: " << name << ": the log's name is no file";
  std::map<std::string, int> found = RecordsOf(board.Log());
  for (const auto& [record, count] : RecordsOf(board.OldLog())) found[record] += count;
  for (const auto& [record, count] : Records(log.Bytes())) {
    EXPECT_GE(found[record], count) << "case: " << name << ": record in neither file: [" << record
                                    << "]";
  }

  // The mailer, then two whole runs.
  std::string appended;
  for (int n = 1; n <= 3; ++n) {
    AppendByName(board.Log(), MailerRecord(n));
    appended += MailerRecord(n);
  }
  for (int run = 1; run <= 2; ++run) {
    EXPECT_EQ(board.Run().exit_status, 0) << "case: " << name << ", run " << run;
  }
  // The mailer's records stand at the log's end, once each, behind the
  // kept days: whatever a kill left (the old name as a second name of the
  // log, among others), the runs after it trim.
  EXPECT_EQ(ReadFile(board.Log()), log.Kept() + appended) << "case: " << name;
  EXPECT_FALSE(FileExists(board.Scratch())) << "case: " << name;
}

TEST(RotationKill, KilledJustBeforeEachCall) {
  if (!testing::StraceAvailable()) GTEST_SKIP() << "strace is not installed";
  ASSERT_FALSE(TracedWholeRun().kill_points.empty());
  for (const Syscall& call : TracedWholeRun().kill_points) {
    KillAndRecover(BoardLog(), TracedWholeRun(), call, When::JustBefore);
  }
}

TEST(RotationKill, KilledJustAfterEachCall) {
  if (!testing::StraceAvailable()) GTEST_SKIP() << "strace is not installed";
  ASSERT_FALSE(TracedWholeRun().kill_points.empty());
  for (const Syscall& call : TracedWholeRun().kill_points) {
    KillAndRecover(BoardLog(), TracedWholeRun(), call, When::JustAfter);
  }
}

// Killed while the kept days are copied: at the first, a middle and the
// last of the several writes of the scratch file, just before the write
// and just after it.
TEST(RotationKill, KilledWhileTheKeptDaysAreCopied) {
  if (!testing::StraceAvailable()) GTEST_SKIP() << "strace is not installed";
  const CopiedForm log = BoardLog(300);
  const WholeRun whole = TraceWholeRun(log);
  ExpectItRotated(whole, log);
  if (::testing::Test::HasFailure()) return;
  std::vector<Syscall> writes;
  for (std::size_t i = whole.rotation.first_read; i < whole.rotation.swap; ++i) {
    const Syscall& call = whole.trace.calls[i];
    if (call.name == "write" && call.arguments.find("SCRATCH.LOG>") != std::string::npos) writes.push_back(call);
  }
  ASSERT_GE(writes.size(), 3u) << "the copy takes too few writes to be killed in its middle";
  for (const Syscall& call : {writes.front(), writes[writes.size() / 2], writes.back()}) {
    ASSERT_TRUE(testing::OnlyThreadToReach(whole.trace, call)) << call.Label();
    for (const When when : {When::JustBefore, When::JustAfter}) KillAndRecover(log, whole, call, when);
  }
}

}  // namespace
}  // namespace xfersum
