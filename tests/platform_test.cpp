// The POSIX host layer: the file system's errno mapping and its bytes, the
// console redirected and on a terminal, the local clock, and the command
// interpreter's built-in steps and outside interpreter on real files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_command_interpreter.h"
#include "platform/posix/posix_console.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_host.h"
#include "platform/posix/read_ahead.h"
#include "platform/posix/write_behind.h"
#include "program_run.h"
#include "test_support.h"

namespace xfersum {
namespace {

using testing::ErrorOf;

void WriteWhole(PosixFileSystem& files, const std::string& name, const std::string& bytes) {
  auto out = files.OpenForWriting(name);
  out->Write(bytes.data(), bytes.size());
  out->Close();
}

std::string ReadWhole(PosixFileSystem& files, const std::string& name, std::size_t chunk = 7) {
  auto in = files.OpenForReading(name);
  std::string bytes;
  std::string block(chunk, '\0');
  while (std::size_t got = in->Read(block.data(), block.size())) bytes.append(block.data(), got);
  EXPECT_EQ(in->Read(block.data(), block.size()), 0u) << "a second read at the end";
  return bytes;
}

// Each test runs in a fresh directory of its own, which is also the current
// directory, holding a directory "sub" and a regular file "plain".
class PosixFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/xfersum-platform-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    std::filesystem::create_directory("sub");
    WriteWhole(files_, "plain", "plain\r\n");
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  PosixFileSystem files_;
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

TEST_F(PosixFiles, OpenFailuresMapToRunErrors) {
  constexpr int Opens = 0;
  struct Case {
    const char* name;
    const char* path;
    int reading;
    int writing;
  };
  const Case cases[] = {
      {"missing file, no directory part", "absent1.txt", 53, Opens},
      {"missing file in an existing directory", "sub/absent2.txt", 53, Opens},
      {"missing file, backslash directory", "sub\\absent3.txt", 53, Opens},
      {"missing directory", "nodir/file.txt", 76, 76},
      {"missing directory, backslashes", "nodir\\deeper\\file.txt", 76, 76},
      {"path through a regular file", "plain/file.txt", 76, 76},
      {"path through a regular file, backslash", "plain\\file.txt", 76, 76},
      {"a directory", "sub", 75, 75},
      {"a directory with a trailing backslash", "sub\\", 75, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { files_.OpenForReading(c.path); }), c.reading) << "case: " << c.name;
    EXPECT_EQ(ErrorOf([&] { files_.OpenForWriting(c.path)->Close(); }), c.writing)
        << "case: " << c.name;
    if (c.writing == Opens) {
      EXPECT_TRUE(files_.IdentityOf(c.path).has_value()) << "case: " << c.name << " (created)";
      EXPECT_EQ(ReadWhole(files_, c.path), "") << "case: " << c.name;
    }
  }
}

TEST_F(PosixFiles, BytesWrittenAreReadBackUnchanged) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  all += "\r\n\x1a tail";
  {
    auto out = files_.OpenForWriting("sub\\data.bin");
    out->Write(all.data(), 100);
    out->Write(all.data() + 100, all.size() - 100);
    out->Sync();
    out->Close();
  }
  EXPECT_EQ(ReadWhole(files_, "sub/data.bin"), all);
  EXPECT_EQ(ReadWhole(files_, "sub\\data.bin", 4096), all);

  // Opening for writing empties an existing file, even when nothing is written.
  WriteWhole(files_, "sub/data.bin", "ab");
  EXPECT_EQ(ReadWhole(files_, "sub/data.bin"), "ab");
  files_.OpenForWriting("sub/data.bin")->Close();
  EXPECT_EQ(ReadWhole(files_, "sub/data.bin"), "");
}

TEST_F(PosixFiles, OutputFileDestroyedUnclosedKeepsItsBytes) {
  files_.OpenForWriting("left.txt")->Write("kept", 4);
  EXPECT_EQ(ReadWhole(files_, "left.txt"), "kept");
  // A file written behind the program: what was queued is written.
  const std::string block(1 << 16, 'k');
  {
    auto out = files_.OpenForWriting("long.txt");
    out->DeferFailures(true);
    for (int i = 0; i < 40; ++i) out->Write(block.data(), block.size());
  }
  EXPECT_EQ(std::filesystem::file_size("long.txt"), 40u << 16);
}

// A file whose failures are deferred is written behind the program, on a
// thread of its own, and at once again when they no longer are; the file
// holds every byte in order, whether a block was handed over as a copy or
// as the text itself, and the text comes back empty.
TEST_F(PosixFiles, FileWrittenBehindHoldsEveryByteInOrder) {
  std::string expected;
  {
    auto out = files_.OpenForWriting("long.bin");
    for (int i = 0; i < 80; ++i) {
      if (i == 10) out->DeferFailures(true);
      if (i == 60) out->DeferFailures(false);
      if (i == 70) out->DeferFailures(true);
      std::string block(static_cast<std::size_t>(30000 + i * 500), static_cast<char>('A' + i % 50));
      expected += block;
      if (i % 2 == 0) {
        out->Write(block.data(), block.size());
      } else {
        out->WriteTaking(block);
        EXPECT_TRUE(block.empty());
      }
    }
    out->Sync();
    out->Close();
  }
  EXPECT_EQ(testing::Difference(ReadWhole(files_, "long.bin", 1 << 16), expected), "");
}

TEST_F(PosixFiles, IdentityFollowsTheFileNotTheName) {
  WriteWhole(files_, "a.txt", "a");
  WriteWhole(files_, "c.txt", "a");
  ASSERT_EQ(link("a.txt", "sub/b.txt"), 0);

  const auto a = files_.IdentityOf("a.txt");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(files_.IdentityOf("sub\\b.txt"), a);
  EXPECT_EQ(files_.IdentityOf("sub\\..\\a.txt"), a);
  EXPECT_EQ(files_.OpenForReading("sub/b.txt")->Identity(), *a);
  auto out = files_.OpenForWriting("sub\\b.txt");
  EXPECT_EQ(out->Identity(), *a);
  out->Close();
  EXPECT_NE(files_.IdentityOf("c.txt"), a);
  EXPECT_EQ(files_.IdentityOf("absent.txt"), std::nullopt);
  EXPECT_EQ(files_.IdentityOf("nodir\\absent.txt"), std::nullopt);
}

// Writes past a small file-size limit; exits 0 when that is error 61.
void WritePastFileSizeLimit(PosixFileSystem& files) {
  PrepareHost();
  const rlimit limit{1000, 1000};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
  const std::string block(4000, 'x');
  auto out = files.OpenForWriting("big.bin");
  const int number = ErrorOf([&] { out->Write(block.data(), block.size()); });
  _exit(number == error::DiskFull ? 0 : number == 0 ? 1 : 2);
}

TEST_F(PosixFiles, WritePastTheFileSizeLimitIsDiskFull) {
  // In a child: the limit and the ignored SIGXFSZ must not reach the tests.
  EXPECT_EXIT(WritePastFileSizeLimit(files_), ::testing::ExitedWithCode(0), "");
  // The bytes below the limit were written before the failure.
  EXPECT_EQ(ReadWhole(files_, "big.bin", 4096), std::string(1000, 'x'));
}

// A file written behind the program past a file-size limit: the failure
// comes back as error 61 at a later write or at the settling, never as a
// file taken for written; it stays with the file, so a later settling or
// write meets it again and writes nothing.
void WriteBehindPastFileSizeLimit(PosixFileSystem& files) {
  PrepareHost();
  const rlimit limit{3 << 20, 3 << 20};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
  const std::string block(1 << 16, 'y');
  auto out = files.OpenForWriting("big.bin");
  out->DeferFailures(true);
  // 48 blocks reach the limit; the 49th is the first write that fails, so
  // nothing can meet the failure before the settling.
  const int number = ErrorOf([&] {
    for (int i = 0; i < 49; ++i) out->Write(block.data(), block.size());
    out->DeferFailures(false);
  });
  const int again = ErrorOf([&] { out->Settle(); });
  const int write = ErrorOf([&] { out->Write(block.data(), block.size()); });
  _exit(number == error::DiskFull && again == error::DiskFull && write == error::DiskFull ? 0
        : number == 0                                                                   ? 1
                                                                                        : 2);
}

TEST_F(PosixFiles, WrittenBehindPastTheLimitIsDiskFull) {
  EXPECT_EXIT(WriteBehindPastFileSizeLimit(files_), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(std::filesystem::file_size("big.bin"), 3u << 20);
}

// The writing thread against a scripted file: the blocks are written in
// order; a failed write comes back at the next call and at the drain, and
// nothing queued after it is written.
TEST(WriteBehind, WritesInOrderAndGivesBackAFailure) {
  struct Case {
    const char* name;
    int fail_at;  // the write that fails (from 1), or 0
    std::string written;
    int failure;
  };
  const Case cases[] = {
      {"every block written", 0, "abcdefg", 0},
      {"the third write fails", 3, "ab", error::DiskFull},
      {"the first write fails", 1, "", error::DiskFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file;
    int writes = 0;
    int syncs = 0;
    int number = 0;
    {
      WriteBehind behind(
          [&](const char* data, std::size_t size) {
            if (++writes == c.fail_at) return ENOSPC;
            file.append(data, size);
            return 0;
          },
          [&] {
            ++syncs;
            return 0;
          },
          [](int failure) { throw RunError(failure == ENOSPC ? error::DiskFull : error::DeviceIoError); },
          2, 2);
      number = ErrorOf([&] {
        for (char block = 'a'; block <= 'g'; ++block) {
          std::string text(1, block);
          if (block % 2 == 0) {
            behind.WriteTaking(text);
          } else {
            behind.Write(text.data(), text.size());
          }
        }
        behind.Drain();
      });
      EXPECT_EQ(ErrorOf([&] { behind.Drain(); }), c.failure) << "again at the next drain";
    }
    EXPECT_EQ(number, c.failure);
    EXPECT_EQ(file, c.written);
    if (c.failure == 0) {
      // Asked for after the 2nd, 4th and 6th byte; asks made while a sync
      // waits to start are one.
      EXPECT_GE(syncs, 1);
      EXPECT_LE(syncs, 3);
    }
  }
}

// The syncs run beside the writes: a slow disk's sync does not hold up
// the writing, and Drain waits for the sync it asked for. A failed sync is
// kept for the file's own sync to report, as a file written at once meets
// it there: the writes go on, and no sync follows it.
TEST(WriteBehind, SyncsBesideTheWritesAndKeepTheirFailure) {
  for (const bool sync_fails : {false, true}) {
    SCOPED_TRACE(sync_fails ? "the sync fails" : "the syncs succeed");
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t written = 0;     // bytes the write function took
    bool sync_began = false;
    std::size_t synced = 0;      // bytes written when the first sync began
    std::size_t during = 0;      // bytes written while it ran
    int syncs = 0;
    int number = 0;
    int sync_failure = 0;
    {
      WriteBehind behind(
          [&](const char*, std::size_t size) {
            std::lock_guard<std::mutex> lock(mutex);
            written += size;
            changed.notify_all();
            return 0;
          },
          [&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (++syncs > 1) return 0;
            synced = written;
            sync_began = true;
            changed.notify_all();
            // The first sync ends once the next four bytes are written (or
            // after a while, which fails the test below).
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return written >= synced + 4; });
            during = written - synced;
            return sync_fails ? EIO : 0;
          },
          [](int failure) { throw RunError(failure == EIO ? error::DeviceIoError : error::DiskFull); },
          4, 8);
      number = ErrorOf([&] {
        for (int k = 0; k < 4; ++k) behind.Write("x", 1);
        {
          std::unique_lock<std::mutex> lock(mutex);
          changed.wait_for(lock, std::chrono::seconds(10), [&] { return sync_began; });
        }
        for (int k = 0; k < 4; ++k) behind.Write("y", 1);
        behind.Drain();
        for (int k = 0; k < 4; ++k) behind.Write("z", 1);
        behind.Drain();
      });
      sync_failure = behind.SyncFailure();
    }
    EXPECT_EQ(number, 0);
    EXPECT_EQ(written, 12u) << "every byte written";
    EXPECT_EQ(synced, 4u) << "after four bytes";
    EXPECT_EQ(during, 4u) << "the writes went on during the sync";
    if (sync_fails) {
      EXPECT_EQ(sync_failure, EIO);
      EXPECT_EQ(syncs, 1) << "no sync after a failure";
    } else {
      EXPECT_EQ(sync_failure, 0);
      EXPECT_EQ(syncs, 3) << "after 4, 8 and 12 bytes, each before the Drain behind it returns";
    }
  }
}

// A long file is read ahead on a thread of its own, a short one as it is
// asked for; either way the blocks give back the file's bytes in order,
// each with where its first byte 26 lies, and the physical end stays the
// end.
TEST_F(PosixFiles, BlocksOfLongAndShortFilesGiveTheFileInOrder) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{3 << 20} + 12345}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4099) % 256);
    WriteWhole(files_, "log", bytes);
    auto in = files_.OpenForReading("log");
    std::string back;
    for (;;) {
      const InputFile::Block block = in->ReadBlock(1 << 16, 26);
      if (block.bytes.empty()) break;
      ASSERT_LE(block.bytes.size(), std::size_t{1} << 16);
      const std::size_t mark = block.bytes.find('\x1a');
      ASSERT_EQ(block.first_mark, mark == std::string_view::npos ? block.bytes.size() : mark);
      back.append(block.bytes);
    }
    EXPECT_TRUE(in->ReadBlock(1 << 16, 26).bytes.empty()) << "the end stays the end";
    EXPECT_EQ(testing::Difference(back, bytes), "") << "size " << size;
  }
}

// A file closed in the middle of reading ahead: the reading thread ends,
// nothing hangs.
TEST_F(PosixFiles, LongFileClosedPartWayThrough) {
  WriteWhole(files_, "log", std::string(5 << 20, 'x'));
  auto in = files_.OpenForReading("log");
  EXPECT_EQ(in->ReadBlock(4096, 26).bytes.size(), 4096u);
  in.reset();
}

[[noreturn]] void ThrowMapped(int failure) {
  throw RunError(failure == EIO ? error::DeviceIoError : error::PathFileAccessError);
}

// Notes the offset of each block examined and the bytes it was given.
struct OffsetNote : BlockNote {
  std::uint64_t offset = 0;
  std::string data;
};
class OffsetExaminer : public BlockExaminer {
 public:
  std::unique_ptr<BlockNote> NewNote() const override { return std::make_unique<OffsetNote>(); }
  void Examine(std::string_view data, std::uint64_t offset, BlockNote& note) const noexcept override {
    auto& n = static_cast<OffsetNote&>(note);
    n.offset = offset;
    n.data = std::string(data);
  }
};

// The reading threads against a file in memory, read at most five bytes
// at a time: every block comes whole and in order, whatever the number of
// threads, with where its first mark lies and the examiner's note of its
// bytes before the mark; a failure after every block before it, and again
// at each later call; the end once every block has been taken. Block k is
// all letter 'a' + k, so the mark 'c' begins the third block.
TEST(ReadAhead, GivesEveryBlockInOrderThenTheFailureOrTheEnd) {
  struct Case {
    const char* name;
    std::size_t file_size;
    long fail_at;  // the offset of a failed read, or -1
    int failure;   // what Next then throws; 0: the end
  };
  const Case cases[] = {
      {"empty file", 0, -1, 0},
      {"short last block", 8 * 7 + 2, -1, 0},
      {"whole blocks only", 8 * 5, -1, 0},
      {"failure in the third block", 8 * 5, 20, error::DeviceIoError},
      {"failure at once", 8 * 5, 0, error::PathFileAccessError},
  };
  const OffsetExaminer examiner;
  for (const Case& c : cases) {
    for (const std::size_t readers : {1, 3}) {
      SCOPED_TRACE(std::string(c.name) + ", readers " + std::to_string(readers));
      std::string file;
      for (std::size_t i = 0; i < c.file_size; ++i) file.push_back(static_cast<char>('a' + i / 8));
      ReadAhead ahead(
          [&](char* buffer, std::size_t size, std::uint64_t offset) -> long {
            if (c.fail_at >= 0 && offset + size > static_cast<std::uint64_t>(c.fail_at) &&
                offset <= static_cast<std::uint64_t>(c.fail_at)) {
              return c.failure == error::DeviceIoError ? -EIO : -EACCES;
            }
            if (offset >= file.size()) return 0;
            const std::size_t n = std::min<std::size_t>({size, 5, file.size() - offset});
            file.copy(buffer, n, offset);
            return static_cast<long>(n);
          },
          ThrowMapped, 8, 'c', &examiner, readers, readers + 1);
      const std::size_t good = c.fail_at >= 0 ? static_cast<std::size_t>(c.fail_at) / 8 * 8 : file.size();
      for (std::size_t offset = 0; offset < good; offset += 8) {
        const InputFile::Block block = ahead.Next();
        const std::string expected = file.substr(offset, 8);
        EXPECT_EQ(block.bytes, expected);
        EXPECT_EQ(block.first_mark, expected[0] == 'c' ? 0 : expected.size());
        const auto* note = static_cast<const OffsetNote*>(block.note);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->offset, offset);
        EXPECT_EQ(note->data, expected[0] == 'c' ? "" : expected);
      }
      for (int again = 0; again < 2; ++again) {
        if (c.failure != 0) {
          EXPECT_EQ(ErrorOf([&] { ahead.Next(); }), c.failure);
        } else {
          EXPECT_TRUE(ahead.Next().bytes.empty());
        }
      }
    }
  }
}

// Once the examiner is taken away, blocks come without notes.
TEST(ReadAhead, BlocksAfterTheExaminerIsGoneHaveNoNote) {
  const std::string file(8 * 20, 'x');
  const OffsetExaminer examiner;
  ReadAhead ahead(
      [&](char* buffer, std::size_t size, std::uint64_t offset) -> long {
        if (offset >= file.size()) return 0;
        const std::size_t n = std::min(size, file.size() - offset);
        file.copy(buffer, n, offset);
        return static_cast<long>(n);
      },
      ThrowMapped, 8, 'c', &examiner, 2, 4);
  EXPECT_NE(ahead.Next().note, nullptr);
  ahead.ExamineBlocks(nullptr);
  std::size_t blocks = 1;
  for (InputFile::Block block = ahead.Next(); !block.bytes.empty(); block = ahead.Next()) {
    EXPECT_EQ(block.note, nullptr);
    ++blocks;
  }
  EXPECT_EQ(blocks, 20u);
}

// A file that grows while it is read: the fourth block's thread reads its
// last two bytes, and its next read, behind the end, finds nothing; then
// 34 more bytes are there (reads further on wait for them). The fourth
// block is read again once the blocks before it are in and has grown: it
// comes whole, without the note worked out on its two bytes, with its mark
// found anew; the rest is read in turn. The reader gets every byte up to
// the new end, not a file cut where the block first ended.
TEST(ReadAhead, AFileThatGrowsWhileItIsReadEndsWhereAReadFindsNothing) {
  std::mutex mutex;
  std::condition_variable grew;
  std::string file = "abcdefghijklmnopqrstuvwxyz";
  bool grown = false;
  const OffsetExaminer examiner;
  ReadAhead ahead(
      [&](char* buffer, std::size_t size, std::uint64_t offset) -> long {
        std::unique_lock<std::mutex> lock(mutex);
        if (offset >= 32) grew.wait_for(lock, std::chrono::seconds(10), [&] { return grown; });
        if (offset >= file.size()) {
          if (!grown) {
            grown = true;
            file += "01c345" "6789ABCD" "EFGHIJKL" "MNOPQRST" "UVWX";
            grew.notify_all();
          }
          return 0;
        }
        const std::size_t n = std::min(size, file.size() - offset);
        file.copy(buffer, n, offset);
        return static_cast<long>(n);
      },
      ThrowMapped, 8, 'c', &examiner, 3, 4);
  struct Expected {
    std::string bytes;
    std::size_t first_mark;
    bool noted;
  };
  const Expected expected[] = {
      {"abcdefgh", 2, true},  {"ijklmnop", 8, true},  {"qrstuvwx", 8, true},  {"yz01c345", 4, false},
      {"6789ABCD", 8, false}, {"EFGHIJKL", 8, false}, {"MNOPQRST", 8, false}, {"UVWX", 4, false},
  };
  for (const Expected& e : expected) {
    const InputFile::Block block = ahead.Next();
    EXPECT_EQ(block.bytes, e.bytes);
    EXPECT_EQ(block.first_mark, e.first_mark) << e.bytes;
    EXPECT_EQ(block.note != nullptr, e.noted) << e.bytes;
  }
  EXPECT_TRUE(ahead.Next().bytes.empty());
  EXPECT_TRUE(ahead.Next().bytes.empty());
}

TEST(Cp437ToUtf8, GivesTheUtf8FormOfTheCodePageCharacter) {
  struct Case {
    const char* name;
    unsigned char byte;
    const char* utf8;
  };
  const Case cases[] = {
      {"ASCII letter is itself", 'A', "A"},
      {"escape is itself", 27, "\x1b"},
      {"first high byte, C cedilla U+00C7", 128, "\xC3\x87"},
      {"light shade U+2591", 176, "\xE2\x96\x91"},
      {"full block U+2588", 219, "\xE2\x96\x88"},
      {"alpha U+03B1", 224, "\xCE\xB1"},
      {"phi U+03C6", 237, "\xCF\x86"},
      {"no-break space U+00A0", 255, "\xC2\xA0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUtf8(c.byte), c.utf8) << "case: " << c.name;
}

struct ChildRun {
  std::string output;
  int status = -1;
};

// Runs `body` in a child whose standard output is a pipe and returns what
// it wrote and how it ended. The child's exit code is the body's result.
ChildRun RunWithPipedOutput(const std::function<int()>& body) {
  int pipe_fds[2];
  ChildRun run;
  if (pipe(pipe_fds) != 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    _exit(body());
  }
  close(pipe_fds[1]);
  char block[512];
  ssize_t got;
  while ((got = read(pipe_fds[0], block, sizeof block)) > 0) run.output.append(block, got);
  close(pipe_fds[0]);
  waitpid(child, &run.status, 0);
  return run;
}

TEST(PosixConsole, RedirectedWritesBytesUnchangedAndNoScreenControl) {
  const ChildRun run = RunWithPipedOutput([] {
    PosixConsole console;
    if (console.IsTerminal() || console.IsInteractive() || console.Width() != 80) return 3;
    console.ClearScreen();
    console.Write("A\xDB\xB0\r\n");
    console.MoveToColumn(5);
    console.Write("\xE0\t");
    console.WaitForKey();  // returns at once: not interactive
    console.Write("end");
    return 0;  // the destructor writes out the unfinished line
  });
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(run.output, "A\xDB\xB0\r\n\xE0\tend");
}

TEST(PosixConsole, ClosedPipeSilencesTheConsoleWithoutFailing) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  close(pipe_fds[0]);  // nobody will ever read
  const pid_t child = fork();
  if (child == 0) {
    PrepareHost();
    dup2(pipe_fds[1], 1);
    close(pipe_fds[1]);
    {
      PosixConsole console;
      const std::string line(200, 'x');
      for (int i = 0; i < 100; ++i) {
        console.Write(line);
        console.Write("\r\n");
      }
      console.Flush();
    }
    _exit(0);
  }
  close(pipe_fds[1]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Reads from the pseudo-terminal's master until `marker` has arrived or
// a few seconds have passed.
std::string ReadUntil(int master, char marker) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char block[256];
    const ssize_t got = read(master, block, sizeof block);
    if (got <= 0) break;
    seen.append(block, got);
  }
  return seen;
}

TEST(PosixConsole, TerminalControlsTheScreenAndWaitsForOneKey) {
  struct Case {
    const char* name;
    const char* locale;
    const char* block_glyph;  // how byte 219 reaches the terminal
  };
  const Case cases[] = {
      {"UTF-8 locale", "C.UTF-8", "\xE2\x96\x88"},
      {"single-byte locale", "C", "\xDB"},
  };
  for (const Case& c : cases) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave_name = ptsname(master);
    const winsize size{30, 100, 0, 0};
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);

    const pid_t child = fork();
    if (child == 0) {
      const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
      termios raw{};
      if (slave < 0 || tcgetattr(slave, &raw) != 0) _exit(10);
      cfmakeraw(&raw);  // the bytes reach the master exactly as written
      raw.c_lflag |= ICANON | ECHO;
      tcsetattr(slave, TCSANOW, &raw);
      dup2(slave, 0);
      dup2(slave, 1);
      close(slave);
      close(master);
      setenv("LC_ALL", c.locale, 1);
      PosixConsole console;
      if (!console.IsTerminal() || !console.IsInteractive()) _exit(11);
      if (console.Width() != 100) _exit(12);
      console.ClearScreen();
      console.MoveToColumn(12);
      console.Write("\xDB" "A?");
      termios before{};
      tcgetattr(0, &before);
      console.WaitForKey();
      termios after{};
      tcgetattr(0, &after);
      const bool restored = before.c_lflag == after.c_lflag &&
                            before.c_cc[VMIN] == after.c_cc[VMIN] &&
                            before.c_cc[VTIME] == after.c_cc[VTIME];
      _exit(restored ? 0 : 13);
    }
    ASSERT_GT(child, 0);

    const std::string shown = ReadUntil(master, '?');
    EXPECT_EQ(shown, std::string("\x1b[H\x1b[2J\x1b[12G") + c.block_glyph + "A?")
        << "case: " << c.name;
    // Keys typed before the wait are discarded, so keep typing until the
    // console has read one.
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      if (write(master, "k", 1) != 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ended == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "case: " << c.name << ": the key wait never ended";
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << "case: " << c.name;
      EXPECT_EQ(WEXITSTATUS(status), 0) << "case: " << c.name;
    }
    close(master);
  }
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
LocalDate CivilDate(long long days) {
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long day_of_era = days - era * 146097;
  const long long year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const long long shifted_month = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const int year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
  return LocalDate{year, month, day};
}

TEST(PosixClock, FollowsTheLocalTimeZone) {
  struct Case {
    const char* name;
    const char* tz;
    long long offset;  // seconds east of UTC
  };
  const Case cases[] = {
      {"UTC", "UTC0", 0},
      {"ten hours east", "XST-10", 36000},
      {"five hours west", "XST5", -18000},
  };
  const char* saved = std::getenv("TZ");
  const std::string saved_tz = saved != nullptr ? saved : "";
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    PosixClock clock;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const long long before = std::time(nullptr) + c.offset;
      const LocalDate today = clock.Today();
      const double seconds = clock.SecondsSinceMidnight();
      const long long after = std::time(nullptr) + c.offset;
      if (before / 86400 != after / 86400) continue;  // midnight passed: try again
      const LocalDate expected = CivilDate(before / 86400);
      EXPECT_EQ(today.year, expected.year) << "case: " << c.name;
      EXPECT_EQ(today.month, expected.month) << "case: " << c.name;
      EXPECT_EQ(today.day, expected.day) << "case: " << c.name;
      EXPECT_GE(seconds, static_cast<double>(before % 86400)) << "case: " << c.name;
      EXPECT_LT(seconds, static_cast<double>(after % 86400 + 1)) << "case: " << c.name;
      break;
    }
  }
  if (saved != nullptr) {
    setenv("TZ", saved_tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// ---------------------------------------------- the command interpreter

using testing::FileExists;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Sets or removes COMSPEC for one test and puts it back afterwards.
class ComspecFor {
 public:
  explicit ComspecFor(const char* value) {
    if (const char* old = std::getenv("COMSPEC")) {
      saved_ = old;
      had_ = true;
    }
    if (value) {
      setenv("COMSPEC", value, 1);
    } else {
      unsetenv("COMSPEC");
    }
  }
  ~ComspecFor() {
    if (had_) {
      setenv("COMSPEC", saved_.c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
  }

 private:
  std::string saved_;
  bool had_ = false;
};

TEST(PosixCommandInterpreter, BuiltInStepsWithDosSemantics) {
  using Action = RotationCommand::Action;
  // D/A is the scratch log, D/B the log and D/OLD another name of it; D/X
  // a file of its own.
  struct Case {
    const char* name;
    Action action;
    const char* source;  // within the test directory, backslashes as in the settings
    const char* target;
    const char* check;
    bool done;
    const char* reason;
    bool about_log;
    std::map<std::string, std::string> after;  // files and their bytes afterwards
    std::vector<std::string> gone;
  };
  const Case cases[] = {
      {"delete a file", Action::DeleteIfExists, "D\\A", "", "", true, "", false, {{"D/B", "b"}}, {"D/A"}},
      {"delete a missing file", Action::DeleteIfExists, "D\\NONE", "", "", true, "", false,
       {{"D/A", "a"}}, {}},
      {"delete in a missing directory", Action::DeleteIfExists, "NODIR\\A", "", "", true, "", false, {}, {}},
      {"delete a directory", Action::DeleteIfExists, "D\\SUB", "", "", false, "Is a directory", false,
       {{"D/SUB/F", "f"}}, {}},
      {"old name as well", Action::GiveOldName, "D\\B", "D\\C", "", true, "", false,
       {{"D/B", "b"}, {"D/C", "b"}}, {}},
      {"old name that exists", Action::GiveOldName, "D\\B", "D\\X", "", false, "File exists", false,
       {{"D/B", "b"}, {"D/X", "x"}}, {}},
      {"old name of a missing file", Action::GiveOldName, "D\\NONE", "D\\C", "", false,
       "No such file or directory", false, {{"D/B", "b"}}, {"D/C"}},
      {"old name in a missing directory", Action::GiveOldName, "D\\B", "NODIR\\B", "", false,
       "No such file or directory", false, {{"D/B", "b"}}, {}},
      {"swap into place", Action::SwapIntoPlace, "D\\A", "D\\B", "D\\OLD", true, "", false,
       {{"D/B", "a"}, {"D/OLD", "b"}}, {"D/A"}},
      {"log replaced during the run", Action::SwapIntoPlace, "D\\A", "D\\B", "D\\X", false,
       "the log was replaced during the run", true, {{"D/A", "a"}, {"D/B", "b"}, {"D/X", "x"}}, {}},
      {"swap with a missing log", Action::SwapIntoPlace, "D\\A", "D\\NONE", "D\\OLD", false,
       "No such file or directory", false, {{"D/A", "a"}}, {"D/NONE"}},
  };
  ComspecFor built_in(nullptr);
  PosixCommandInterpreter interpreter;
  EXPECT_TRUE(interpreter.BuiltIn());
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::create_directories(dir / "D/SUB");
    WriteFile(dir / "D/A", "a");
    WriteFile(dir / "D/B", "b");
    WriteFile(dir / "D/X", "x");
    WriteFile(dir / "D/SUB/F", "f");
    ASSERT_EQ(link((dir / "D/B").c_str(), (dir / "D/OLD").c_str()), 0);
    const RotationCommand command{"a command", c.action, dir.path() + "\\" + c.source,
                                  dir.path() + "\\" + c.target, dir.path() + "\\" + c.check};
    const CommandOutcome outcome = interpreter.Run(command);
    EXPECT_EQ(outcome.done, c.done) << "case: " << c.name;
    EXPECT_EQ(outcome.reason, c.reason) << "case: " << c.name;
    EXPECT_EQ(outcome.about_log, c.about_log) << "case: " << c.name;
    for (const auto& [name, bytes] : c.after) {
      EXPECT_EQ(ReadFile(dir / name), bytes) << "case: " << c.name << ", file " << name;
    }
    for (const std::string& name : c.gone) {
      EXPECT_FALSE(FileExists(dir / name)) << "case: " << c.name << ", file " << name;
    }
  }
}

TEST(PosixCommandInterpreter, OldNameIsASyncedCopyWhereTheFileSystemCannotLink) {
  // /dev/shm is another file system than the test directory: a hard link
  // between them fails with EXDEV.
  TempDir dir;
  struct stat here {};
  struct stat shm {};
  if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &here) != 0 || here.st_dev == shm.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  const std::string old_name = "/dev/shm/xfersum-old-" + std::to_string(getpid());
  unlink(old_name.c_str());
  WriteFile(dir / "LOG", "the log\r\n");
  ComspecFor built_in(nullptr);
  PosixCommandInterpreter interpreter;
  const CommandOutcome outcome = interpreter.Run(
      RotationCommand{"REN LOG OLD>NUL", RotationCommand::Action::GiveOldName, dir / "LOG", old_name, ""});
  EXPECT_TRUE(outcome.done) << outcome.reason;
  EXPECT_EQ(ReadFile(old_name), "the log\r\n");
  EXPECT_EQ(ReadFile(dir / "LOG"), "the log\r\n");
  // Made exclusively: a second time the name exists.
  const CommandOutcome again = interpreter.Run(
      RotationCommand{"REN LOG OLD>NUL", RotationCommand::Action::GiveOldName, dir / "LOG", old_name, ""});
  EXPECT_EQ(again.reason, "File exists");
  unlink(old_name.c_str());
}

TEST(PosixCommandInterpreter, OutsideInterpreterGetsTheTextWithNoShellAndItsStatusCounts) {
  struct Case {
    const char* name;
    const char* body;  // the interpreter's last line
    bool done;
    const char* reason;
  };
  const Case cases[] = {
      {"exit status 0", "exit 0", true, ""},
      {"exit status 3", "exit 3", false, "exit status 3"},
      {"killed", "kill -9 $$", false, "killed by signal 9"},
  };
  // Bytes a shell would act on: the text must arrive as it is.
  const std::string text = "REN A B>NUL; echo $HOME `x` 'q' \"d\" * \\ end";
  for (const Case& c : cases) {
    TempDir dir;
    const std::string script = dir / "interpreter.sh";
    WriteFile(script, "#!/bin/sh\nprintf '%s|' \"$#\" \"$1\" \"$2\" > '" + dir / "ARGS" + "'\n" +
                          c.body + "\n");
    chmod(script.c_str(), 0755);
    ComspecFor outside(script.c_str());
    PosixCommandInterpreter interpreter;
    const CommandOutcome outcome =
        interpreter.Run(RotationCommand{text, RotationCommand::Action::GiveOldName, "A", "B", ""});
    EXPECT_EQ(outcome.done, c.done) << "case: " << c.name;
    EXPECT_EQ(outcome.reason, c.reason) << "case: " << c.name;
    EXPECT_EQ(ReadFile(dir / "ARGS"), "2|/C|" + text + "|") << "case: " << c.name;
  }
}

TEST(PosixCommandInterpreter, OutsideInterpreterThatCannotStartIsError5) {
  TempDir dir;
  const std::string not_executable = dir / "plain.txt";
  WriteFile(not_executable, "#!/bin/sh\nexit 0\n");
  chmod(not_executable.c_str(), 0644);  // no execute bit: refused even to root
  for (const std::string& comspec : {dir / "missing", not_executable, dir.path()}) {
    ComspecFor outside(comspec.c_str());
    PosixCommandInterpreter interpreter;
    try {
      interpreter.Run(RotationCommand{"REN A B>NUL", RotationCommand::Action::GiveOldName, "A", "B", ""});
      ADD_FAILURE() << "case: " << comspec << " started";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), error::IllegalFunctionCall) << "case: " << comspec;
    }
  }
}

TEST(PosixCommandInterpreter, EmptyComspecMeansTheBuiltInInterpreter) {
  TempDir dir;
  WriteFile(dir / "A", "a");
  ComspecFor empty("");
  PosixCommandInterpreter interpreter;
  const CommandOutcome outcome = interpreter.Run(
      RotationCommand{"REN A B>NUL", RotationCommand::Action::GiveOldName, dir / "A", dir / "B", ""});
  EXPECT_TRUE(outcome.done) << outcome.reason;
  EXPECT_EQ(ReadFile(dir / "B"), "a");
  EXPECT_TRUE(interpreter.BuiltIn());
}

}  // namespace
}  // namespace xfersum
