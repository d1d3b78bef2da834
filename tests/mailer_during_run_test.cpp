// A mailer appending to the log while a run trims it, with the built-in
// interpreter: the run is stopped at a chosen system call (during the
// scan, just before the swap of the scratch file into the log's place,
// just after it), the mailer appends two records, and the run goes on.
// Both kinds of mailer: one that opens the log by name for each record,
// one that holds a descriptor open from before the run. Every record
// appended before the swap's carry ends up in the new log, once and whole,
// behind the kept days; the old log is the previous file with every byte
// the mailer gave it; records written on the held descriptor after the run
// are in the old log only.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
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
using testing::HeldLog;
using testing::MailerRecord;
using testing::ReadFile;
using testing::RotationInTrace;
using testing::StopAfter;
using testing::Syscall;
using testing::Trace;
using testing::TracedRun;
using testing::WhereItLanded;

// Two days before the kept days, seven kept days.
CopiedForm BoardLog() {
  return ExchangesOn({"06-27-91", "06-28-91", "06-29-91", "06-30-91", "07-01-91", "07-02-91",
                      "07-03-91", "07-04-91", "07-05-91"},
                     "06-29-91", 1);
}

const std::string kTrimmedLine = "\r\nTrimmed NET\\TRANSFER.LOG to  7  days in length\r\n";

// The three stops, from the trace of a whole run on the board.
struct Stops {
  Syscall in_scan;      // the scan's first read of the log
  Syscall before_swap;  // the swap's thread's last call on files before it
  Syscall after_swap;   // the swap itself
};

Stops StopsOf(const std::string& log) {
  {
    Board board;
    board.Lay(log);
    TracedRun whole(board.dir.path());
    if (whole.Wait() != 0) throw std::runtime_error("the whole run failed: " + whole.Errors());
    const Trace trace = whole.ReadTrace();
    const RotationInTrace rotation = FindRotation(board, trace);
    Stops found{trace.calls[rotation.first_read], {}, trace.calls[rotation.swap]};
    for (std::size_t i = rotation.swap; i-- > 0;) {
      const Syscall& call = trace.calls[i];
      if (call.thread == found.after_swap.thread &&
          (testing::ChangesOrReadsFiles(call.name) || testing::LooksAtFiles(call.name))) {
        found.before_swap = call;
        break;
      }
    }
    if (found.before_swap.name.empty()) throw std::runtime_error("no call on files before the swap");
    return found;
  }
}

const Stops& StopsOfAWholeRun() {
  static const Stops stops = StopsOf(BoardLog().Bytes());
  return stops;
}

enum class Mailer { ReopensForEachRecord, HoldsOneDescriptor };

struct Case {
  const char* name;
  Syscall Stops::*stop;
  Mailer mailer;
  bool into_the_previous_file;  // the records go into the file the run began with
};

void RunWithTheMailer(const Case& c) {
  const Syscall& stop = StopsOfAWholeRun().*c.stop;
  Board board;
  board.Lay(BoardLog().Bytes());
  std::optional<HeldLog> held;
  if (c.mailer == Mailer::HoldsOneDescriptor) held.emplace(board.Log());
  auto append = [&](int n) {
    if (held) {
      held->Append(MailerRecord(n));
    } else {
      AppendByName(board.Log(), MailerRecord(n));
    }
    return MailerRecord(n);
  };

  TracedRun run(board.dir.path(), {StopAfter(stop)});
  const bool stopped = run.WaitUntilStopped();
  EXPECT_TRUE(stopped) << "case: " << c.name << ": " << run.Errors();
  if (!stopped) return;
  EXPECT_EQ(WhereItLanded(run.ReadTrace(), stop, testing::When::JustAfter), "")
      << "case: " << c.name;
  std::string during = append(1);
  during += append(2);
  run.Continue();
  EXPECT_EQ(run.Wait(), 0) << "case: " << c.name;
  EXPECT_NE(run.Console().find(kTrimmedLine), std::string::npos)
      << "case: " << c.name << "\n" << run.Console();
  std::string after;
  if (held) {
    after = append(3);
    after += append(4);
  }

  EXPECT_EQ(ReadFile(board.Log()), BoardLog().Kept() + during) << "case: " << c.name;
  EXPECT_EQ(ReadFile(board.OldLog()),
            BoardLog().Bytes() + (c.into_the_previous_file ? during : "") + after)
      << "case: " << c.name;
  EXPECT_FALSE(FileExists(board.Scratch())) << "case: " << c.name;
}

TEST(MailerDuringRun, ReopensTheLogForEachRecord) {
  if (!testing::StraceAvailable()) GTEST_SKIP() << "strace is not installed";
  const Case cases[] = {
      {"stopped at the scan's first read", &Stops::in_scan, Mailer::ReopensForEachRecord, true},
      {"stopped just before the swap", &Stops::before_swap, Mailer::ReopensForEachRecord, true},
      // The log's name holds the copy by then: the mailer writes to it.
      {"stopped just after the swap", &Stops::after_swap, Mailer::ReopensForEachRecord, false},
  };
  for (const Case& c : cases) RunWithTheMailer(c);
}

TEST(MailerDuringRun, HoldsOneDescriptorFromBeforeTheRun) {
  if (!testing::StraceAvailable()) GTEST_SKIP() << "strace is not installed";
  const Case cases[] = {
      {"stopped at the scan's first read", &Stops::in_scan, Mailer::HoldsOneDescriptor, true},
      {"stopped just before the swap", &Stops::before_swap, Mailer::HoldsOneDescriptor, true},
      // Written to the previous log after the swap and before the carry.
      {"stopped just after the swap", &Stops::after_swap, Mailer::HoldsOneDescriptor, true},
  };
  for (const Case& c : cases) RunWithTheMailer(c);
}

// The mailer was writing the log's last line when the run read it, and
// ends it before the swap: the new log holds the line whole, not the
// copy's line end behind its first part; also where the line already had
// its CR and the mailer's next byte is the LF.
TEST(MailerDuringRun, ALastLineBeingWrittenIsContinuedNotTorn) {
  if (!testing::StraceAvailable()) GTEST_SKIP() << "strace is not installed";
  struct LastLine {
    const char* name;
    std::string last;   // the log's last bytes when the run reads it
    std::string rest;   // what the mailer writes to end the line
    std::string kept;   // the new log's last line
  };
  const LastLine cases[] = {
      {"a line without its line end", "Session en", "ded\r\n", "Session ended\r\n"},
      {"a line with its CR only", "Session ended\r", "\n", "Session ended\r\n"},
  };
  for (const LastLine& c : cases) {
    const std::string log = BoardLog().Bytes() + c.last;
    const Syscall stop = StopsOf(log).before_swap;
    Board board;
    board.Lay(log);
    HeldLog held(board.Log());
    TracedRun run(board.dir.path(), {StopAfter(stop)});
    ASSERT_TRUE(run.WaitUntilStopped()) << "case: " << c.name << ": " << run.Errors();
    held.Append(c.rest);
    run.Continue();
    EXPECT_EQ(run.Wait(), 0) << "case: " << c.name;
    EXPECT_NE(run.Console().find(kTrimmedLine), std::string::npos) << "case: " << c.name << "\n" << run.Console();
    EXPECT_EQ(ReadFile(board.Log()), BoardLog().Kept() + c.kept) << "case: " << c.name;
    EXPECT_EQ(ReadFile(board.OldLog()), log + c.rest) << "case: " << c.name;
  }
}

}  // namespace
}  // namespace xfersum
