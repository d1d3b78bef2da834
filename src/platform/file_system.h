// Files as the program sees them. Names are passed as written in the
// settings; the host layer turns DOS separators into its own. Every host
// failure is thrown as the run-time error of the program's mapping (the
// errno table of the host notes); nothing returns an error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace xfersum {

// Identifies a file independently of the name it was reached by.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What a reader of a file works out from each block before it reads the
// block, done where the block is read: on a reading thread for a file
// that is read ahead, so that the work runs beside the reader's.
class BlockNote {
 public:
  virtual ~BlockNote() = default;
};
class BlockExaminer {
 public:
  virtual ~BlockExaminer() = default;
  virtual std::unique_ptr<BlockNote> NewNote() const = 0;
  // Writes into `note` (one of NewNote's, perhaps used before) what
  // `data`, the block's bytes before its first mark, holds; `offset` is
  // where the block begins in the file. May run on several threads at
  // once, each with a note of its own.
  virtual void Examine(std::string_view data, std::uint64_t offset, BlockNote& note) const noexcept = 0;
};

class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to `size` bytes; 0 only at the physical end. EIO is error 57.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  // Lends the next bytes of the file, at most `size` of them (the same
  // size at every call): a view that is good until the next call, empty
  // only at the physical end; where the first byte `mark` of them lies
  // (their size when there is none); and, while an examiner is set, its
  // note of them (null for a block it did not see). A file may have read
  // them, and looked for the mark, ahead; this one reads them into a
  // buffer of its own and examines them there.
  struct Block {
    std::string_view bytes;
    std::size_t first_mark = 0;
    const BlockNote* note = nullptr;
  };
  virtual Block ReadBlock(std::size_t size, char mark) {
    if (lent_size_ < size) {
      lent_ = std::make_unique<char[]>(size);
      lent_size_ = size;
    }
    const std::string_view bytes(lent_.get(), Read(lent_.get(), size));
    Block block{bytes, FirstMark(bytes, mark)};
    if (examiner_ != nullptr && !bytes.empty()) {
      try {
        if (!note_) note_ = examiner_->NewNote();
      } catch (const std::bad_alloc&) {
        // No memory for a note: the block goes without one.
      }
      if (note_) {
        examiner_->Examine(bytes.substr(0, block.first_mark), offset_, *note_);
        block.note = note_.get();
      }
    }
    offset_ += bytes.size();
    return block;
  }
  // Sets the examiner of the blocks read from now on (a file read ahead
  // may have read a few already, which then have no note); null stops the
  // examining, and no examination is running when that returns. The
  // examiner must outlive its use.
  virtual void ExamineBlocks(const BlockExaminer* examiner) {
    if (examiner != examiner_) note_.reset();
    examiner_ = examiner;
  }
  static std::size_t FirstMark(std::string_view bytes, char mark) {
    const std::size_t at = bytes.find(mark);
    return at == std::string_view::npos ? bytes.size() : at;
  }
  // Reads up to `size` bytes at `offset` of the file, whatever has been
  // read so far and without moving on: 0 only at or beyond the physical
  // end, which moves on as the file grows. For going back over bytes
  // already read, and for the bytes a file gains while it is open.
  virtual std::size_t ReadAt(char* buffer, std::size_t size, std::uint64_t offset) = 0;
  virtual FileIdentity Identity() const = 0;

 private:
  std::unique_ptr<char[]> lent_;
  std::size_t lent_size_ = 0;
  std::uint64_t offset_ = 0;
  const BlockExaminer* examiner_ = nullptr;
  std::unique_ptr<BlockNote> note_;
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all bytes; ENOSPC/EDQUOT/EFBIG are error 61, EIO 57.
  virtual void Write(const char* data, std::size_t size) = 0;
  // The same for bytes held in a text the caller is done with: a file may
  // take the text's buffer and leave it another, emptied, in its place.
  virtual void WriteTaking(std::string& bytes) {
    Write(bytes.data(), bytes.size());
    bytes.clear();
  }
  // From DeferFailures(true) on, a file may go on writing behind the
  // program, and a failure to write is then thrown at a later Write, at
  // Settle (which waits for every byte handed over), at Sync or at Close,
  // whichever comes first. For a caller that shows nothing meanwhile and
  // settles before it does; DeferFailures(false) settles. This file
  // writes at once.
  virtual void DeferFailures(bool defer) { (void)defer; }
  virtual void Settle() {}
  // Forces the written bytes to the disk; a failure is a failed write.
  virtual void Sync() = 0;
  // Releases the file; a failure to close is a failed write.
  virtual void Close() = 0;
  virtual FileIdentity Identity() const = 0;
};

// What a name stands for, the name itself not followed when it is a link.
enum class NameKind { Missing, File, Directory, Link, Other };

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing regular file for reading; anything else (a FIFO, a
  // device, a directory) is error 75, found without waiting on it.
  virtual std::unique_ptr<InputFile> OpenForReading(const std::string& name) = 0;
  // Creates the file, or empties it when it exists.
  virtual std::unique_ptr<OutputFile> OpenForWriting(const std::string& name) = 0;
  // Creates a new file under a name that nothing stands under, never
  // through a link; every write goes to the file's end. Anything under the
  // name already is error 75.
  virtual std::unique_ptr<OutputFile> CreateNew(const std::string& name) = 0;
  // Opens an existing file for writing at its end, not through a link.
  virtual std::unique_ptr<OutputFile> OpenForAppending(const std::string& name) = 0;
  // The identity of the file the name reaches, if it exists.
  virtual std::optional<FileIdentity> IdentityOf(const std::string& name) = 0;
  // What stands under the name itself.
  virtual NameKind KindOf(const std::string& name) = 0;
  // Whether two names reach the same file: the same path once both are
  // made absolute, separators and "." and ".." resolved (letter case
  // ignored where the host ignores it), or existing names of one file.
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
  // Gives the file `from` the name `to`, replacing what stands there.
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  // Removes the file where the host allows it. Nothing depends on the
  // removal, so a file that does not exist or cannot be removed is left as
  // it is, without a failure.
  virtual void Remove(const std::string& name) = 0;
};

}  // namespace xfersum
