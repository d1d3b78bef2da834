// Log trimming with fake hosts: the log directory and the three commands,
// the indentation of copied records, the copy rules, and the rotation's
// order of work, its failures and its refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/phases.h"
#include "base/run_error.h"
#include "calendar/calendar.h"
#include "driver/program_state.h"
#include "fakes.h"
#include "test_support.h"
#include "log/log_trimming.h"

namespace xfersum {
namespace {

using testing::FakeConsole;
using testing::FixedClock;
using testing::MemoryFileSystem;

// --- The directory part and the command texts ------------------------------

TEST(TrimmingCommands, DirectoryAndCommandTexts) {
  // The command text and the path fields are checked apart because they differ: REN takes a bare
  // new name, as in REN C:\NET\TRANSFER.LOG TRANSFER.OLD, while the command's target field holds
  // the full path C:\NET\TRANSFER.OLD.
  struct Case {
    const char* name;
    const char* log_file;
    const char* old_log_name;
    const char* directory;
    const char* commands[3];
    const char* paths[4];  // delete source; rename 1 source, target; rename 2 source
  };
  // The directory runs up to and including the last separator, backslash or slash, so plain
  // joining gives the other paths: net\logs/ plus mail.old is net\logs/mail.old. A name without a
  // separator gives an empty directory, and the joined names stay bare.
  const Case cases[] = {
      {"log in a directory (C:\\NET)",
       "C:\\NET\\TRANSFER.LOG",
       "TRANSFER.OLD",
       "C:\\NET\\",
       {"IF EXIST C:\\NET\\TRANSFER.OLD  DEL C:\\NET\\TRANSFER.OLD>NUL",
        "REN C:\\NET\\TRANSFER.LOG TRANSFER.OLD>NUL", "REN C:\\NET\\SCRATCH.LOG TRANSFER.LOG>NUL"},
       {"C:\\NET\\TRANSFER.OLD", "C:\\NET\\TRANSFER.LOG", "C:\\NET\\TRANSFER.OLD",
        "C:\\NET\\SCRATCH.LOG"}},
      {"no directory",
       "TRANSFER.LOG",
       "TRANSFER.OLD",
       "",
       {"IF EXIST TRANSFER.OLD  DEL TRANSFER.OLD>NUL", "REN TRANSFER.LOG TRANSFER.OLD>NUL",
        "REN SCRATCH.LOG TRANSFER.LOG>NUL"},
       {"TRANSFER.OLD", "TRANSFER.LOG", "TRANSFER.OLD", "SCRATCH.LOG"}},
      {"root directory",
       "\\TRANSFER.LOG",
       "TRANSFER.OLD",
       "\\",
       {"IF EXIST \\TRANSFER.OLD  DEL \\TRANSFER.OLD>NUL", "REN \\TRANSFER.LOG TRANSFER.OLD>NUL",
        "REN \\SCRATCH.LOG TRANSFER.LOG>NUL"},
       {"\\TRANSFER.OLD", "\\TRANSFER.LOG", "\\TRANSFER.OLD", "\\SCRATCH.LOG"}},
      {"last separator a slash",
       "net\\logs/mail.log",
       "mail.old",
       "net\\logs/",
       {"IF EXIST net\\logs/mail.old  DEL net\\logs/mail.old>NUL",
        "REN net\\logs/mail.log mail.old>NUL", "REN net\\logs/SCRATCH.LOG mail.log>NUL"},
       {"net\\logs/mail.old", "net\\logs/mail.log", "net\\logs/mail.old", "net\\logs/SCRATCH.LOG"}},
  };
  using Action = RotationCommand::Action;
  for (const Case& c : cases) {
    EXPECT_EQ(LogDirectory(c.log_file), c.directory) << "case: " << c.name;
    const std::vector<RotationCommand> commands = RotationCommands(c.log_file, c.old_log_name);
    // A wrong count ends the test here, because the lines below index commands 0 to 2 without a
    // bounds check.
    ASSERT_EQ(commands.size(), 3u) << "case: " << c.name;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(commands[i].text, c.commands[i]) << "case: " << c.name;
    EXPECT_EQ(commands[0].action, Action::DeleteIfExists) << "case: " << c.name;
    EXPECT_EQ(commands[0].source, c.paths[0]) << "case: " << c.name;
    EXPECT_EQ(commands[1].action, Action::GiveOldName) << "case: " << c.name;
    EXPECT_EQ(commands[1].source, c.paths[1]) << "case: " << c.name;
    EXPECT_EQ(commands[1].target, c.paths[2]) << "case: " << c.name;
    EXPECT_EQ(commands[2].action, Action::SwapIntoPlace) << "case: " << c.name;
    EXPECT_EQ(commands[2].source, c.paths[3]) << "case: " << c.name;
    EXPECT_EQ(commands[2].target, c.log_file) << "case: " << c.name;
    // The final rename also carries the old log's path, the same one the first command deletes and
    // the second renames to.
    EXPECT_EQ(commands[2].check, c.paths[0]) << "case: " << c.name;
  }
}

// The number of blanks depends on the record's text alone. "Messages   12 sent to GENERAL" begins
// like a six-blank Messages line but gets 7, so the sent and requested phrases go before the line
// starts. Letter case and inner blanks count: "messages" and "ERROR:" both give 0.
TEST(TrimmingIndentation, Table) {
  struct Case {
    const char* record;
    std::int64_t blanks;
  };
  const Case cases[] = {
      {"Messages   12 sent to GENERAL", 7},  // the first row wins
      {"Outbound mail sent to 1:234/5", 7},
      {"File TIC requested from 1:234/5", 7},
      {"Messages   12     GENERAL", 6},
      {"File Received NODELIST.A12", 6},
      {"ERROR : session aborted", 6},
      {"ERROR: session aborted", 0},
      {" Messages", 0},  // only at the start
      {"messages   12", 0},
      {"sent t", 0},
      {"07-05-91  10:15:02  Export  mail", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Indentation(c.record), c.blanks) << "case: " << c.record;
}

// --- The copy ---------------------------------------------------------------

// Today is 07-05-91; with keep_days 7 the kept days begin on 06-29-91.
class TrimmingCopy : public ::testing::Test {
 protected:
  // The body runs after the members below are built, so state can be filled here. Seven days
  // counted with today included are two in June, the 29th and 30th, and five in July.
  TrimmingCopy() {
    state.settings.log_file = "C:\\NET\\TRANSFER.LOG";
    state.settings.old_log_name = "TRANSFER.OLD";
    state.settings.keep_days = 7;
    state.calendar = BuildCalendar(LocalDate{1991, 7, 5}, 7);
  }

  // Passes every record of `log` through the copy step as the scan does,
  // with the bytes the reader consumed for it; then the rotation. Gives the
  // scratch log (empty when the rotation was refused and removed it).
  std::string Copy(const std::string& log) {
    files.files["C:\\NET\\TRANSFER.LOG"] = log;
    // The log is read on channel 1; the scratch log takes channel 2, which is why other tests
    // close that number.
    state.reader.OpenForReading("C:\\NET\\TRANSFER.LOG", 1);
    OpenScratchLog(TrimmingOf(state));
    std::string raw;
    // The copy step needs the consumed bytes beside the parsed text, because the text has lost
    // details of the line: for "  Messages   2 " the field is just "Messages   2".
    state.reader.SetCapture(&raw);
    while (!state.reader.AtEnd(1)) {
      // Emptied before each read so that raw holds the bytes of one record. A comma splits a line
      // into several records, each with its own share of the bytes.
      raw.clear();
      const std::string field = state.reader.ReadText(1);
      CopyRecordStep(TrimmingOf(state), LogRecord{field, raw});
    }
    // The reader holds a pointer to the local raw, so the capture has to be off before this
    // function returns and raw is destroyed.
    state.reader.SetCapture(nullptr);
    EndOfLogCopy(TrimmingOf(state));
    // The commands are only recorded: the copy stays the scratch log.
    RotateLog(TrimmingOf(state));
    // The index operator adds an empty entry when the scratch log is absent, so a removed file
    // reads as an empty string here.
    return files.files["C:\\NET\\SCRATCH.LOG"];
  }

  // Members are built in the order they are declared: the fakes must stand before host, which is
  // made from them, and host before state.
  FakeConsole console;
  MemoryFileSystem files;
  FixedClock clock;
  testing::RecordingCommands commands;
  testing::RecordingRunLock run_lock;
  Host host{console, files, clock, commands, run_lock};
  ProgramState state{host};
};

// A whole line of the usual form is rewritten: leading blanks and tabs go, trailing blanks go, the
// indentation for its kind is put in front and CR LF ends it. A trailing tab stays, as in "Session
// ended". Lines with commas, an opening quote or a bare LF keep their bytes instead.
TEST_F(TrimmingCopy, CopyRules) {
  struct Case {
    const char* name;
    // A string and not a char pointer, because one log holds a NUL byte. That case passes the
    // length 6 explicitly, for a, b, NUL, c, CR and LF; without it the text would end after b.
    std::string log;
    std::string copy;
  };
  // This date is the first kept day, so the record switches the copy on and the text added after
  // it is what a case really tests.
  const std::string start = "06-29-91  08:00:00  Export\r\n";
  // In the mid-line case "x," is read while the copy is off and is dropped. The next record, "
  // 06-29-91  Export  ", switches the copy on but does not begin a line, so its blanks stay at
  // both ends. The literal after \x1A is split because the a of "after" would otherwise be taken
  // as a further hex digit.
  const Case cases[] = {
      {"records before the kept days are left out, each kind gets its indentation",
       "Transfer log\r\n06-28-91  23:59:00  Export\r\n   Messages   1     GENERAL\r\n" + start +
           " \t Messages   2     GENERAL  \r\nMail sent to 1:234/5\r\n\tFile Received A.ZIP\r\n"
           "ERROR : timeout\r\n   Session ended\t \r\n",
       start + "      Messages   2     GENERAL\r\n       Mail sent to 1:234/5\r\n"
               "      File Received A.ZIP\r\n      ERROR : timeout\r\nSession ended\t\r\n"},
      {"a tab in an indentation of the copy's width is a blank in the copy",
       start + "\t     Messages   2     GENERAL\r\n    \t  Mail sent to 1:234/5\r\n",
       start + "      Messages   2     GENERAL\r\n       Mail sent to 1:234/5\r\n"},
      {"a repeated Messages line is kept",
       start + "Messages   4     GENERAL\r\n06-30-91  09:00:00  Export\r\nMessages   4     GENERAL\r\n",
       start + "      Messages   4     GENERAL\r\n06-30-91  09:00:00  Export\r\n"
               "      Messages   4     GENERAL\r\n"},
      {"empty lines before the first block are kept",
       start + "\r\n   \r\nMessages   4     GENERAL\r\n",
       start + "\r\n\r\n      Messages   4     GENERAL\r\n"},
      {"a later, older date does not stop the copy", start + "06-01-91  09:00:00  Import\r\n",
       start + "06-01-91  09:00:00  Import\r\n"},
      {"nothing in the kept days gives an empty copy",
       "06-28-91  08:00:00  Export\r\nMessages   4     GENERAL\r\n", ""},
      {"a date of letters lies before the kept days", "ab-cd-ef  08:00:00\r\nMessages\r\n", ""},
      {"a line with commas keeps its bytes", start + "Messages   4, GENERAL,  more \r\nnext\r\n",
       start + "Messages   4, GENERAL,  more \r\nnext\r\n"},
      {"a record after a comma is not at a line start", start + "x,  Messages   4\r\n",
       start + "x,  Messages   4\r\n"},
      {"a quoted line keeps its quotes", start + "  \"quoted, text\"  \r\nMessages\r\n",
       start + "  \"quoted, text\"  \r\n      Messages\r\n"},
      {"LF-only lines keep their bytes", start + "one\ntwo\n  Messages\r\nlast\r\n",
       start + "one\ntwo\n  Messages\r\nlast\r\n"},
      {"a NUL byte is kept", start + std::string("ab\0c\r\n", 6), start + std::string("ab\0c\r\n", 6)},
      {"a lone CR ends a line of the usual form", start + "  Messages\rnext\r\n",
       start + "      Messages\r\nnext\r\n"},
      {"a last line without a line end is ended", start + "  Messages  ", start + "      Messages\r\n"},
      {"a byte 26 and what follows it are appended",
       start + "Messages\r\n\x1A" + "after\r\n\x1Amore",
       start + "      Messages\r\n\x1A" + "after\r\n\x1Amore"},
      {"a byte 26 before the kept days is not copied", "06-28-91\r\n\x1A" + start, ""},
      {"a dated record that starts the copy mid-line is copied as it stands",
       "x, 06-29-91  Export  \r\nMessages\r\n", " 06-29-91  Export  \r\n      Messages\r\n"},
  };
  for (const Case& c : cases) {
    // The flag lives in state and stays set after a case that copied. Without the reset, the cases
    // that expect an empty copy would copy their old records too.
    state.copying = false;
    EXPECT_EQ(Copy(c.log), c.copy) << "case: " << c.name;
  }
}

// The records carry no date that could switch the copy on, so the flag alone decides. The first
// leaves no trace; the second loses its two leading blanks and its trailing one and gets six in
// front.
TEST_F(TrimmingCopy, CopyRecordStepCopiesOnlyWhileCopying) {
  OpenScratchLog(TrimmingOf(state));
  CopyRecordStep(TrimmingOf(state), LogRecord{"Messages   1", "Messages   1\r\n"});
  state.copying = true;
  CopyRecordStep(TrimmingOf(state), LogRecord{"Messages   2", "  Messages   2 \r\n"});
  state.channels.CloseChannel(2);
  EXPECT_EQ(files.files["C:\\NET\\SCRATCH.LOG"], "      Messages   2\r\n");
}

TEST_F(TrimmingCopy, OpenScratchLogEmptiesAnExistingFile) {
  files.files["C:\\NET\\SCRATCH.LOG"] = "left from a killed run\r\n";
  // Nothing is written between opening and closing, so a single byte found afterwards would be old
  // content.
  OpenScratchLog(TrimmingOf(state));
  state.channels.CloseChannel(2);
  EXPECT_EQ(files.files["C:\\NET\\SCRATCH.LOG"], "");
}

// The scan takes the copy steps only when keep_days is above 0.
TEST_F(TrimmingCopy, NoKeptDaysMeansNoScratchLogNoCommandsNoTrimmedLine) {
  CreateConferenceTables(state.conferences, 0);
  // The negative value shows that the choice depends on the sign and is not a plain comparison
  // with 0.
  for (int keep_days : {0, -3}) {
    state.settings.keep_days = static_cast<std::int16_t>(keep_days);
    console.out.clear();
    // The date lies within the days of the fixture's calendar, so it is the value of keep_days,
    // not the date, that prevents the copy.
    files.files["C:\\NET\\TRANSFER.LOG"] = "06-29-91\r\n";
    LogScanStep(state);
    EXPECT_FALSE(state.channels.IsOpen(1)) << "case: " << keep_days;
    EXPECT_FALSE(state.channels.IsOpen(2)) << "case: " << keep_days;
    EXPECT_EQ(files.files["C:\\NET\\TRANSFER.LOG"], "06-29-91\r\n") << "case: " << keep_days;
    // Unlike the index operator, count does not add the name, so the check in the first round
    // cannot spoil the second.
    EXPECT_EQ(files.files.count("C:\\NET\\SCRATCH.LOG"), 0u) << "case: " << keep_days;
    EXPECT_TRUE(commands.asked.empty()) << "case: " << keep_days;
    EXPECT_EQ(console.out, testing::ScanLines(state.settings, 0, 0)) << "case: " << keep_days;
  }
}

// --- The rotation -----------------------------------------------------------

// A file system that notes writes, syncs and closes, and a command
// interpreter that notes the commands, in one journal; a command can be
// made to fail, and names can be made to reach the same file.
class Journal {
 public:
  // One list in call order, shared by both fakes. With a list for each, a test could not tell
  // whether a sync came before or after a command.
  std::vector<std::string> events;
};

// Hands the file work to the memory file system and wraps the output files it opens, so that their
// writes, syncs and closes are noted on the way.
class JournalFileSystem : public FileSystem {
 public:
  JournalFileSystem(MemoryFileSystem& inner, Journal& journal) : inner_(inner), journal_(journal) {}
  std::map<std::string, std::string> aliases;  // name -> the name whose file it reaches
  // The error number that Sync throws; 0 lets the sync succeed. It is read at the time of the
  // sync, so it also affects a file that is already open.
  int sync_failure = 0;

  std::unique_ptr<InputFile> OpenForReading(const std::string& name) override {
    return inner_.OpenForReading(name);
  }
  std::unique_ptr<OutputFile> OpenForWriting(const std::string& name) override {
    return std::make_unique<Output>(inner_.OpenForWriting(name), name, *this);
  }
  std::unique_ptr<OutputFile> CreateNew(const std::string& name) override {
    return std::make_unique<Output>(inner_.CreateNew(name), name, *this);
  }
  std::unique_ptr<OutputFile> OpenForAppending(const std::string& name) override {
    return std::make_unique<Output>(inner_.OpenForAppending(name), name, *this);
  }
  // Aliases are resolved here, one step deep, and so affect identity checks. Opening, renaming and
  // removing use the name as given.
  std::optional<FileIdentity> IdentityOf(const std::string& name) override {
    auto it = aliases.find(name);
    return inner_.IdentityOf(it == aliases.end() ? name : it->second);
  }
  NameKind KindOf(const std::string& name) override { return inner_.KindOf(name); }
  bool SameFile(const std::string& a, const std::string& b) override {
    // Equal names count as the same file even when no such file exists yet.
    if (a == b) return true;
    const std::optional<FileIdentity> first = IdentityOf(a);
    // Two missing files both have no identity and would compare equal, so the first must have one
    // before the two are compared.
    return first && first == IdentityOf(b);
  }
  // An alias stands for another name of one directory entry.
  bool SameEntry(const std::string& a, const std::string& b) override { return SameFile(a, b); }
  void Rename(const std::string& from, const std::string& to) override { inner_.Rename(from, to); }
  void Remove(const std::string& name) override {
    // Noted before the inner call, so the entry stands even if the removal throws.
    journal_.events.push_back("remove " + name);
    inner_.Remove(name);
  }
  void ProbeWriting(const std::string& name, WriteKind kind) override { inner_.ProbeWriting(name, kind); }
  bool KeptForItsOwner(const std::string& name) override { return inner_.KeptForItsOwner(name); }
  std::optional<std::string> NameInOtherCase(const std::string& name) override {
    return inner_.NameInOtherCase(name);
  }
  bool TakesDriveLetters() const override { return inner_.TakesDriveLetters(); }

 private:
  // As a nested class it may use the private journal of the file system. It keeps a reference to
  // that object, which must therefore outlive the files it opened.
  class Output : public OutputFile {
   public:
    Output(std::unique_ptr<OutputFile> inner, std::string name, JournalFileSystem& fs)
        : inner_(std::move(inner)), name_(std::move(name)), fs_(fs) {}
    void Write(const char* data, std::size_t size) override {
      fs_.journal_.events.push_back("write " + name_);
      inner_->Write(data, size);
    }
    void Sync() override {
      // Thrown before the entry is made, so a failed sync leaves nothing in the journal. A
      // successful one is noted but not passed to the inner file.
      if (fs_.sync_failure != 0) throw RunError(fs_.sync_failure);
      fs_.journal_.events.push_back("sync " + name_);
    }
    void Close() override {
      fs_.journal_.events.push_back("close " + name_);
      inner_->Close();
    }
    FileIdentity Identity() const override { return inner_->Identity(); }

   private:
    std::unique_ptr<OutputFile> inner_;
    std::string name_;
    JournalFileSystem& fs_;
  };

  MemoryFileSystem& inner_;
  Journal& journal_;
};

// Notes the commands and moves no files, so after a rotation the copy is still found in memory
// under the scratch log's name.
class JournalCommands : public CommandInterpreter {
 public:
  explicit JournalCommands(Journal& journal) : journal_(journal) {}
  std::vector<RotationCommand> asked;
  // The value 0 matches no command, because asked already holds at least one entry when the two
  // are compared.
  std::size_t fail_at = 0;  // 1 to 3: that command fails
  std::string reason = "Permission denied";

  CommandOutcome Run(const RotationCommand& command) override {
    // Added first, so that the size is the number of this command counted from 1. A test that runs
    // several rotations has to clear asked between them, or the count runs on.
    asked.push_back(command);
    journal_.events.push_back("run " + command.text);
    if (asked.size() == fail_at) return CommandOutcome{false, reason};
    // A default outcome counts as success and lets the rotation go on to its next command.
    return {};
  }
  CommandOutcome Foresee(const RotationCommand&) override { return {}; }
  bool BuiltIn() const override { return true; }
  std::optional<Outside> OutsideInterpreter() const override { return std::nullopt; }

 private:
  Journal& journal_;
};

class TrimmingRotation : public ::testing::Test {
 protected:
  TrimmingRotation() {
    state.settings.log_file = "c:\\net\\transfer.log";
    state.settings.old_log_name = "transfer.old";
    state.settings.keep_days = 7;
    memory.files["c:\\net\\transfer.log"] = "the log\r\n";
  }

  // The scan's part: the scratch log opened and a kept record copied.
  void Scan() {
    // The log is read to its end first, as a real scan would leave it, although the record copied
    // below is made up and does not come from it.
    state.reader.OpenForReading(state.settings.log_file, 1);
    while (!state.reader.AtEnd(1)) state.reader.ReadText(1);
    OpenScratchLog(TrimmingOf(state));
    // This fixture builds no calendar, so the copy is switched on by hand instead of by a date.
    state.copying = true;
    CopyRecordStep(TrimmingOf(state), LogRecord{"07-05-91", "07-05-91\r\n"});
    EndOfLogCopy(TrimmingOf(state));
    // Drops the entries of the set-up, so the journal begins with the rotation. The copied record
    // is still held back at this point: its write appears as the first entry after RotateLog
    // starts.
    journal.events.clear();
  }

  // The journal must stand before files and commands, which keep references to it.
  Journal journal;
  FakeConsole console;
  MemoryFileSystem memory;
  JournalFileSystem files{memory, journal};
  FixedClock clock;
  JournalCommands commands{journal};
  testing::RecordingRunLock run_lock;
  Host host{console, files, clock, commands, run_lock};
  ProgramState state{host};
};

TEST_F(TrimmingRotation, ScratchLogReachesTheDiskBeforeTheCommandsThenTrimmedIsReported) {
  Scan();
  RotateLog(TrimmingOf(state));
  // The built-in steps leave nothing half done; the scratch log, now the
  // log, is synced again after what the previous log gained (nothing).
  const std::vector<std::string> expected = {
      "write c:\\net\\SCRATCH.LOG",
      "sync c:\\net\\SCRATCH.LOG",
      "run IF EXIST c:\\net\\transfer.old  DEL c:\\net\\transfer.old>NUL",
      "run REN c:\\net\\transfer.log transfer.old>NUL",
      "run REN c:\\net\\SCRATCH.LOG transfer.log>NUL",
      "sync c:\\net\\SCRATCH.LOG",
      "close c:\\net\\SCRATCH.LOG",
  };
  // The whole list is compared, so an extra or misplaced step fails as well. The last sync and
  // close still show the scratch name because an output file keeps the name it was opened with.
  EXPECT_EQ(journal.events, expected);
  EXPECT_EQ(memory.files["c:\\net\\SCRATCH.LOG"], "07-05-91\r\n");
  // The log's name is printed in capitals, and the number brings a blank on both sides, which
  // gives two blanks before and after the 7.
  EXPECT_EQ(console.out, "\r\nTrimmed C:\\NET\\TRANSFER.LOG to  7  days in length\r\n");
}

TEST_F(TrimmingRotation, TrimmedLineFollowsTheConsoleFittingRule) {
  // The items are written one by one: at column 72, " days in length"
  // (15 bytes) no longer fits and begins a new line.
  state.settings.log_file = "c:\\net\\" + std::string(44, 'x') + ".log";
  // The constructor stored the log under the default name only, so the longer name needs its own
  // entry before Scan opens it.
  memory.files[state.settings.log_file] = "";
  state.settings.keep_days = 14;
  Scan();
  RotateLog(TrimmingOf(state));
  const std::string name = "C:\\NET\\" + std::string(44, 'X') + ".LOG";
  // "Trimmed " takes 8 columns, the name 7 + 44 + 4 = 55, and " to  14 " another 8, which makes 71
  // and puts the next item at column 72.
  EXPECT_EQ(console.out, "\r\nTrimmed " + name + " to  14 \r\n days in length\r\n");
}

TEST_F(TrimmingRotation, FailedWriteOfTheScratchLogStopsBeforeAnyCommand) {
  for (int failure : {error::DiskFull, error::DeviceIoError}) {
    files.sync_failure = failure;
    // Called outside the try block, so the expected error has to come from RotateLog, where the
    // sync takes place.
    Scan();
    try {
      RotateLog(TrimmingOf(state));
      // Without this line the test would pass silently if RotateLog returned normally.
      ADD_FAILURE() << "case: " << failure << " no error";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), failure) << "case: " << failure;
    }
    EXPECT_TRUE(commands.asked.empty()) << "case: " << failure;
    // The error leaves RotateLog as an exception, so neither a trimmed nor a not-trimmed line is
    // printed.
    EXPECT_EQ(console.out, "") << "case: " << failure;
    // The exception cut the rotation short, so channels may still be open; the next round opens
    // the same ones again.
    state.channels.CloseAllQuietly();
  }
}

TEST_F(TrimmingRotation, FailedCommandStopsTheRotation) {
  struct Case {
    std::size_t fail_at;
    const char* reason;
    const char* line;
  };
  const Case cases[] = {
      {1, "Is a directory",
       "Log not trimmed: IF EXIST c:\\net\\transfer.old  DEL c:\\net\\transfer.old>NUL -- Is a "
       "directory"},
      {2, "Permission denied",
       "Log not trimmed: REN c:\\net\\transfer.log transfer.old>NUL -- Permission denied"},
      {3, "exit status 1", "Log not trimmed: REN c:\\net\\SCRATCH.LOG transfer.log>NUL -- exit status 1"},
  };
  for (const Case& c : cases) {
    // The fake compares fail_at with the size of asked, so entries left from the case before would
    // shift which command fails.
    commands.asked.clear();
    console.out.clear();
    commands.fail_at = c.fail_at;
    commands.reason = c.reason;
    Scan();
    RotateLog(TrimmingOf(state));
    // The failing command is the last one asked for: with fail_at 2 the log's rename fails and the
    // swap is never tried.
    EXPECT_EQ(commands.asked.size(), c.fail_at) << "case: " << c.fail_at;
    // The command is quoted as it was run, in its own letter case, unlike the log's name in the
    // trimmed line.
    EXPECT_EQ(console.out, "\r\n" + std::string(c.line) + "\r\n") << "case: " << c.fail_at;
  }
}

TEST_F(TrimmingRotation, RefusedWhenTheOldLogWouldBeTheLogOrTheScratchLog) {
  struct Case {
    const char* name;
    const char* old_log_name;
    // Null when the old name itself is equal to the log or the scratch log; otherwise two
    // different spellings are made to share one identity.
    const char* alias_of;  // the old log reaches this file, when set
    const char* reason;
  };
  const Case cases[] = {
      {"the log's own name", "transfer.log", nullptr, "the old log would be the log itself"},
      {"another name of the log", "TRANSFER.LOG", "c:\\net\\transfer.log",
       "the old log would be the log itself"},
      {"the scratch log's name", "SCRATCH.LOG", nullptr, "the old log would be the scratch file"},
      {"another name of the scratch log", "scratch.log", "c:\\net\\SCRATCH.LOG",
       "the old log would be the scratch file"},
  };
  for (const Case& c : cases) {
    console.out.clear();
    commands.asked.clear();
    files.aliases.clear();
    state.settings.old_log_name = c.old_log_name;
    if (c.alias_of) files.aliases[std::string("c:\\net\\") + c.old_log_name] = c.alias_of;
    // Each refusal removes the scratch log, so it is made anew for every case. It must exist
    // before RotateLog, since an alias of a missing file has no identity to match.
    Scan();
    RotateLog(TrimmingOf(state));
    EXPECT_TRUE(commands.asked.empty()) << "case: " << c.name;
    // A refusal leaves no scratch log behind, while the log itself keeps its content.
    EXPECT_EQ(memory.files.count("c:\\net\\SCRATCH.LOG"), 0u) << "case: " << c.name;
    EXPECT_EQ(memory.files["c:\\net\\transfer.log"], "the log\r\n") << "case: " << c.name;
    EXPECT_EQ(console.out,
              "\r\nLog not trimmed: C:\\NET\\TRANSFER.LOG -- " + std::string(c.reason) + "\r\n")
        << "case: " << c.name;
  }
}

}  // namespace
}  // namespace xfersum
