// The Windows host layer's files: the error table met for real, devices
// refused as input, the sharing that lets the mailer work beside a run,
// reading at an offset beside reading in order, and names compared as
// Windows resolves them.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/win32/win32_file_system.h"
#include "test_support.h"
#include "win32_test_support.h"

namespace xfersum {
namespace {

using testing::ErrorOf;
using testing::win32::ScratchDirectory;
using testing::win32::WriteWhole;

// An open succeeds only when its share mode allows the access that handles already open hold, and
// theirs allow the access it asks for. Sharing deletion as well as reading and writing keeps a
// holder from blocking renames and deletes.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Reads in order until Read returns 0, the sign of the end. The block of 7 is deliberately small
// against the contents: the 265 bytes written in BytesWrittenAreReadBackUnchanged take 37 full
// blocks and one of 6, so joining partial reads is tested too.
std::string ReadWhole(Win32FileSystem& files, const std::string& name) {
  auto in = files.OpenForReading(name);
  std::string bytes;
  char block[7];
  while (std::size_t got = in->Read(block, sizeof block)) bytes.append(block, got);
  return bytes;
}

// Another handle on a file, as another process (the mailer) would hold it.
class Holder {
 public:
  // Opens only a file that exists, for reading and writing. A failure doesn't throw but leaves
  // INVALID_HANDLE_VALUE, so a test must check held() before it uses the handle.
  Holder(const std::string& name, DWORD share)
      : handle_(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Holder() {
    if (held()) CloseHandle(handle_);
  }
  // A copy would close the same handle a second time.
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

class Win32Files : public ScratchDirectory {
 protected:
  // The base class must go first: it makes the scratch directory current, and the relative names
  // here and in the tests resolve against that.
  void SetUp() override {
    ScratchDirectory::SetUp();
    std::filesystem::create_directory("sub");
    WriteWhole("plain", "plain\r\n");
  }
  Win32FileSystem files_;
};

TEST_F(Win32Files, OpenFailuresMapToRunErrors) {
  enum class Open { Reading, Writing, CreatingNew, Appending };
  struct Case {
    const char* name;
    Open open;
    std::string file;
    int error;
  };
  // The setup makes "sub" and "plain" but never "nowhere", which is what separates the two
  // not-found errors: "absent" fails at its last part, "nowhere\absent" at the directory before
  // it.
  const Case cases[] = {
      {"missing file, its directory exists", Open::Reading, "absent", error::FileNotFound},
      {"missing directory, reading", Open::Reading, "nowhere\\absent", error::PathNotFound},
      {"missing directory, writing", Open::Writing, "nowhere\\absent", error::PathNotFound},
      {"missing directory by slashes", Open::Writing, "nowhere/absent", error::PathNotFound},
      {"directory as input", Open::Reading, "sub", error::PathFileAccessError},
      {"directory as output", Open::Writing, "sub", error::PathFileAccessError},
      {"CON as input", Open::Reading, "CON", error::PathFileAccessError},
      {"nul as input, any case", Open::Reading, "nul", error::PathFileAccessError},
      {"AUX in a directory", Open::Reading, "sub\\AUX", error::PathFileAccessError},
      {"COM1 as input", Open::Reading, "COM1", error::PathFileAccessError},
      {"device path as input", Open::Reading, "\\\\.\\NUL", error::PathFileAccessError},
      {"created anew over a file", Open::CreatingNew, "plain", error::PathFileAccessError},
      {"created anew over a directory", Open::CreatingNew, "sub", error::PathFileAccessError},
      {"appending to a missing file", Open::Appending, "absent", error::FileNotFound},
  };
  for (const Case& c : cases) {
    const int met = ErrorOf([&] {
      switch (c.open) {
        case Open::Reading: files_.OpenForReading(c.file); break;
        case Open::Writing: files_.OpenForWriting(c.file); break;
        case Open::CreatingNew: files_.CreateNew(c.file); break;
        case Open::Appending: files_.OpenForAppending(c.file); break;
      }
    });
    EXPECT_EQ(met, c.error) << "case: " << c.name;
  }
}

TEST_F(Win32Files, FileHeldWithoutSharingIsPermissionDenied) {
  // Share mode 0 refuses every later open for reading, writing or deleting while this handle
  // lasts, so the holder must outlive the three attempts.
  const Holder holder("plain", 0);
  ASSERT_TRUE(holder.held());
  EXPECT_EQ(ErrorOf([&] { files_.OpenForReading("plain"); }), error::PermissionDenied);
  EXPECT_EQ(ErrorOf([&] { files_.OpenForWriting("plain"); }), error::PermissionDenied);
  EXPECT_EQ(ErrorOf([&] { files_.OpenForAppending("plain"); }), error::PermissionDenied);
}

TEST_F(Win32Files, OpenLogLetsTheMailerWriteRenameAndDeleteIt) {
  WriteWhole("log", "first\r\n");
  // Opened before the mailer, so it is this handle's sharing that decides whether the mailer may
  // open the log for writing, and whether the log can be renamed.
  auto log = files_.OpenForReading("log");
  auto scratch = files_.CreateNew("scratch");
  // The mailer opens the log as it always has, sharing everything, and
  // appends; the rotation gives its file other names meanwhile.
  const Holder mailer("log", ShareAll);
  ASSERT_TRUE(mailer.held()) << "error " << GetLastError();
  // A new handle starts at offset 0; without this move "second" would overwrite "first".
  SetFilePointer(mailer.handle(), 0, nullptr, FILE_END);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(mailer.handle(), "second\r\n", 8, &done, nullptr));
  // The log gets the second name "old", so deleting "away" further down removes one name and not
  // the file's last.
  ASSERT_TRUE(CreateHardLinkW(L"old", L"log", nullptr));
  // With flags 0 a move doesn't replace an existing file, so "log" must be moved away before
  // "scratch" can take its name.
  ASSERT_TRUE(MoveFileExW(L"log", L"away", 0)) << "error " << GetLastError();
  ASSERT_TRUE(MoveFileExW(L"scratch", L"log", 0)) << "error " << GetLastError();
  EXPECT_TRUE(DeleteFileW(L"away")) << "error " << GetLastError();
  char bytes[32];
  // The handle follows the file and not its name: it still reads the old log's 7 + 8 = 15 bytes
  // though "log" now names another file.
  const std::size_t got = log->ReadAt(bytes, sizeof bytes, 0);
  EXPECT_EQ(std::string(bytes, got), "first\r\nsecond\r\n");
  // The name now reaches the file created as "scratch", whose handle stayed open through the
  // rename.
  EXPECT_EQ(files_.IdentityOf("log"), std::optional<FileIdentity>(scratch->Identity()));
}

TEST_F(Win32Files, ReadingAtAnOffsetLeavesReadingInOrderWhereItWas) {
  WriteWhole("numbers", "0123456789");
  auto in = files_.OpenForReading("numbers");
  char bytes[4];
  ASSERT_EQ(in->Read(bytes, 3), 3u);
  EXPECT_EQ(std::string(bytes, 3), "012");
  // Offset 6 of ten bytes leaves exactly the four asked for, "6789". The position of the reads in
  // order stays at 3.
  ASSERT_EQ(in->ReadAt(bytes, 4, 6), 4u);
  EXPECT_EQ(std::string(bytes, 4), "6789");
  EXPECT_EQ(in->ReadAt(bytes, 4, 10), 0u) << "at the end";
  EXPECT_EQ(in->ReadAt(bytes, 4, 99), 0u) << "beyond the end";
  ASSERT_EQ(in->Read(bytes, 3), 3u);
  EXPECT_EQ(std::string(bytes, 3), "345") << "reading in order goes on where it was";

  // Bytes the file gains while it is open are read at their offset.
  auto more = files_.OpenForAppending("numbers");
  more->Write("AB", 2);
  // Closed before the read below, so that both bytes are in the file by then.
  more->Close();
  // The file is now 12 bytes long, so from offset 9 only three of the four bytes asked for exist
  // and the count comes back short.
  ASSERT_EQ(in->ReadAt(bytes, 4, 9), 3u);
  EXPECT_EQ(std::string(bytes, 3), "9AB");
}

TEST_F(Win32Files, BytesWrittenAreReadBackUnchanged) {
  std::string bytes;
  // Every byte value once, then a line end, 0x1A and a lone line feed: text-mode handling would
  // alter line ends or stop at 0x1A.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += "\r\n\x1a tail\n";
  auto out = files_.OpenForWriting("all");
  out->Write(bytes.data(), bytes.size());
  out->Sync();
  out->Close();
  EXPECT_EQ(ReadWhole(files_, "all"), bytes);

  // Writing again empties the file first.
  auto again = files_.OpenForWriting("all");
  again->Write("x", 1);
  again->Close();
  EXPECT_EQ(ReadWhole(files_, "all"), "x");
}

TEST_F(Win32Files, AppendedBytesGoToTheEndWhereverOthersWrote) {
  // Opened while the file holds 7 bytes. Had the end been fixed here, "mine" would land at offset
  // 7 over "other"; it must go to offset 14, the end when it is written.
  auto appending = files_.OpenForAppending("plain");
  {
    const Holder other("plain", ShareAll);
    ASSERT_TRUE(other.held());
    SetFilePointer(other.handle(), 0, nullptr, FILE_END);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(other.handle(), "other\r\n", 7, &done, nullptr));
  }
  appending->Write("mine\r\n", 6);
  appending->Sync();
  appending->Close();
  EXPECT_EQ(ReadWhole(files_, "plain"), "plain\r\nother\r\nmine\r\n");

  auto created = files_.CreateNew("new");
  created->Write("a", 1);
  created->Close();
  EXPECT_EQ(ReadWhole(files_, "new"), "a");
}

TEST_F(Win32Files, NamesAreTheSameFileAsWindowsResolvesThem) {
  ASSERT_TRUE(CreateHardLinkW(L"linked", L"plain", nullptr));
  WriteWhole("sub\\other", "other");
  const std::string here = std::filesystem::current_path().string();
  // SameFile: the names reach one file; SameEntry: they are one name of it.
  struct Case {
    const char* name;
    std::string a;
    std::string b;
    bool same_file;
    bool same_entry;
  };
  // Missing names have no file to compare, so they are matched by the name they resolve to. A hard
  // link is the case that tells the two questions apart: one file, two entries.
  const Case cases[] = {
      {"letter case ignored", "PLAIN", "plain", true, true},
      {"letter case of a missing name", "SUB\\ABSENT.LOG", "sub\\absent.log", true, true},
      {"slash and backslash", "sub/other", "sub\\other", true, true},
      {"dot and dot-dot", "sub\\..\\.\\plain", "plain", true, true},
      {"absolute and relative", here + "\\plain", "plain", true, true},
      {"a hard link of the file", "linked", "plain", true, false},
      {"another file", "sub\\other", "plain", false, false},
      {"two missing names", "absent1", "absent2", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files_.SameFile(c.a, c.b), c.same_file) << "case: " << c.name;
    EXPECT_EQ(files_.SameEntry(c.a, c.b), c.same_entry) << "case: " << c.name;
  }
}

TEST_F(Win32Files, IdentityAndKindFollowTheFile) {
  ASSERT_TRUE(CreateHardLinkW(L"linked", L"plain", nullptr));
  EXPECT_EQ(files_.IdentityOf("linked"), files_.IdentityOf("plain"));
  EXPECT_NE(files_.IdentityOf("sub"), files_.IdentityOf("plain"));
  EXPECT_EQ(files_.IdentityOf("absent"), std::nullopt);
  // The identity taken from an open handle must equal the one looked up by name, whatever the
  // letter case.
  EXPECT_EQ(files_.OpenForReading("PLAIN")->Identity(), *files_.IdentityOf("plain"));

  struct Case {
    const char* name;
    NameKind kind;
  };
  const Case cases[] = {{"plain", NameKind::File}, {"sub", NameKind::Directory}, {"absent", NameKind::Missing}};
  for (const Case& c : cases) EXPECT_EQ(files_.KindOf(c.name), c.kind) << "case: " << c.name;
}

TEST_F(Win32Files, RenameReplacesAndRemoveLeavesWhatItCannot) {
  WriteWhole("from", "from");
  // "plain" already exists from the setup, so this rename has to replace it.
  files_.Rename("from", "plain");
  EXPECT_EQ(ReadWhole(files_, "plain"), "from");
  EXPECT_EQ(files_.KindOf("from"), NameKind::Missing);
  EXPECT_EQ(ErrorOf([&] { files_.Rename("absent", "plain"); }), error::FileNotFound);

  files_.Remove("plain");
  EXPECT_EQ(files_.KindOf("plain"), NameKind::Missing);
  // Removing a name that isn't there, or whose directory isn't, must return quietly: these calls
  // stand outside ErrorOf, so an exception would fail the test.
  files_.Remove("absent");
  files_.Remove("nowhere\\absent");
}

}  // namespace
}  // namespace xfersum
