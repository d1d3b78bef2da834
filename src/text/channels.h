// The channel table: one numbering, 1 to 255, for the files open for
// reading and for writing. The field reader and the formatted writer work
// on the channels held here; CloseChannel closes either kind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace xfersum {

inline constexpr int MaxChannel = 255;
inline constexpr std::size_t DefaultReadBlockSize = 1 << 20;
inline constexpr std::size_t WriteBufferSize = 1 << 16;

// Where the blocks of a file open for reading come from: by default the
// file read in turn; a reader that works ahead (the log scan's block
// counting) puts itself in between.
class BlockSupply {
 public:
  // Bytes of the file, good until the next call, and where the data end
  // in them: at the first byte 26, or at their end.
  struct Block {
    std::string_view bytes;
    std::size_t data_end;
  };
  virtual ~BlockSupply() = default;
  // The next bytes of the file; empty only at the physical end.
  virtual Block NextBlock() = 0;
};

// The bytes of a file open for reading, a block at a time. The data end at
// the physical end or just before the first byte 26, whichever comes first.
class ByteSource {
 public:
  ByteSource(std::unique_ptr<InputFile> file, std::size_t block_size);

  // The next data byte, or -1 at the end of the data.
  int Peek() {
    if (pos_ == len_ && !Fill()) return -1;
    return static_cast<unsigned char>(block_[pos_]);
  }
  void Skip() { ++pos_; }  // after a Peek that gave a byte
  bool AtEnd() { return Peek() < 0; }

  // The unread data bytes of the current block (refilled when empty); an
  // empty view only at the end of the data. Consume() takes n of them.
  std::string_view Window() {
    if (pos_ == len_) Fill();
    return std::string_view(block_.data() + pos_, len_ - pos_);
  }
  void Consume(std::size_t n) { pos_ += n; }

  // From BeginCapture to EndCapture every byte consumed is appended to the
  // sink (when there is one), a run at a time: when the block is refilled,
  // and at the end, as long as the sink stays within `limit` bytes; past it
  // nothing more is appended and EndCapture gives false. A read that fails
  // between them calls DropCapture, which appends nothing.
  void BeginCapture(std::string* sink, std::size_t limit) {
    capture_ = sink;
    capture_from_ = pos_;
    capture_limit_ = limit;
    capture_complete_ = true;
  }
  bool EndCapture() {
    if (capture_) AppendCaptured();
    capture_ = nullptr;
    return capture_complete_;
  }
  void DropCapture() noexcept { capture_ = nullptr; }

  // Where in the file the next unread byte stands, and where the current
  // block begins.
  std::uint64_t Offset() const { return block_start_ + pos_; }
  std::uint64_t BlockStart() const { return block_start_; }
  // At the end of the data: whether a byte 26 ended them (the bytes from
  // it on are left unread).
  bool EndedAtMark() { return AtEnd() && len_ < block_.size(); }
  // The file, for reading bytes again or beyond what the reader took.
  InputFile& File() { return *file_; }
  std::size_t BlockSize() const { return block_size_; }
  // The blocks come from `supply` from now on (null: the file again); set
  // before the first byte is read.
  void ReadThrough(BlockSupply* supply) { supply_ = supply; }

 private:
  // The next block read from the file itself, into buffer_.
  BlockSupply::Block ReadBlock();
  bool Fill();
  void AppendCaptured() {
    const std::size_t n = pos_ - capture_from_;
    if (capture_complete_ && capture_->size() + n <= capture_limit_) {
      capture_->append(block_.data() + capture_from_, n);
    } else {
      capture_complete_ = false;
    }
  }

  std::unique_ptr<InputFile> file_;
  std::size_t block_size_;
  std::unique_ptr<char[]> buffer_;  // not cleared first: a small file touches little of it
  BlockSupply* supply_ = nullptr;
  std::string_view block_;  // lent by the supply until the next block
  std::string* capture_ = nullptr;
  std::size_t capture_from_ = 0;  // the first captured byte not yet appended
  std::size_t capture_limit_ = 0;
  bool capture_complete_ = true;
  std::uint64_t block_start_ = 0;  // where block_ begins in the file
  std::size_t pos_ = 0;
  std::size_t len_ = 0;  // data bytes in the block (before a byte 26)
  bool ended_ = false;   // a byte 26 or the physical end was seen: no block follows
};

class Channels {
 public:
  explicit Channels(FileSystem& files) : files_(files) {}
  ~Channels();

  // Block size of reading channels opened from now on (tests use tiny ones).
  void set_read_block_size(std::size_t size) { read_block_size_ = size; }

  void OpenForReading(const std::string& name, int channel);
  // Replace: the file is created, or replaced (FileSystem::OpenForWriting).
  // CreateNew: a new file under a name nothing stands under, written at its
  // end (FileSystem::CreateNew).
  enum class WriteMode { Replace, CreateNew };
  void OpenForWriting(const std::string& name, int channel, WriteMode mode = WriteMode::Replace);
  // Writes out what is buffered and releases the file; a channel that is
  // not open is ignored.
  void CloseChannel(int channel);
  // Closes every open channel, ignoring any failure (the stop report).
  void CloseAllQuietly();
  // Releases a channel without writing out what its buffer holds,
  // ignoring any failure.
  void Discard(int channel) noexcept;
  // The file an open channel reads or writes.
  FileIdentity Identity(int channel) { return Existing(channel).identity; }

  // The reading side of an open channel: 52 when not open, 62 when open for
  // writing. The reader asks for it at every field it reads by the full
  // rules, so the usual case is inline.
  ByteSource& Reading(int channel) {
    if (const Channel* c = Find(channel); c != nullptr && c->input) return *c->input;
    return ReadingFailure(channel);
  }
  // Appends bytes to a writing channel: 52 when not open (or out of range),
  // 54 when open for reading. Bytes that fit in the buffer are appended
  // inline.
  void Write(int channel, std::string_view bytes) {
    Channel* c = Find(channel);
    if (c != nullptr && c->output && c->buffer.size() + bytes.size() <= WriteBufferSize) {
      c->buffer.append(bytes);
      return;
    }
    WriteOut(channel, bytes);
  }
  // Checks that a channel can take a statement (the same errors as Write).
  void RequireWriting(int channel) {
    if (const Channel* c = Find(channel); c == nullptr || !c->output) Writing(channel);
  }
  // The buffer of a writing channel, for bytes laid out in place (the same
  // errors as Write); Appended writes it out once it holds WriteBufferSize
  // bytes or more.
  std::string& Buffer(int channel) {
    RequireWriting(channel);
    return channels_[channel]->buffer;
  }
  void Appended(int channel) {
    if (Channel& c = *channels_[channel]; c.buffer.size() >= WriteBufferSize) FlushBuffer(c);
  }
  // Writes out the buffer of a writing channel and forces it to the disk.
  void Sync(int channel);

  bool IsOpen(int channel) const { return Find(channel) != nullptr; }

 private:
  struct Channel {
    std::unique_ptr<ByteSource> input;
    std::unique_ptr<OutputFile> output;
    std::string buffer;
    std::string spare;  // trades places with the buffer at each write-out
    FileIdentity identity;
  };
  Channel* Find(int channel) const {
    return channel >= 1 && channel <= MaxChannel ? channels_[channel].get() : nullptr;
  }
  // The checks of either open, before the host sees the name.
  void CheckOpen(const std::string& name, int channel) const;
  Channel& Existing(int channel);
  ByteSource& ReadingFailure(int channel);
  // An open writing channel: 52 when not open, 54 when open for reading.
  Channel& Writing(int channel);
  void WriteOut(int channel, std::string_view bytes);
  void FlushBuffer(Channel& c);

  FileSystem& files_;
  std::size_t read_block_size_ = DefaultReadBlockSize;
  std::array<std::unique_ptr<Channel>, MaxChannel + 1> channels_;
};

// The checks every file name passes before the host sees it: empty is 52;
// a control byte, a wildcard or a byte a DOS name may not hold is 64.
void CheckFileName(std::string_view name);

}  // namespace xfersum
