// The channel table and the block-wise byte source of reading channels.
#include "text/channels.h"

#include <cstring>

#include "base/run_error.h"
#include "text/byte_search.h"

namespace xfersum {

// Refills a reading channel's block when its bytes run out, and opens, flushes and closes the
// numbered channels. Reading pulls: Peek and Window call Fill once pos_ meets len_, and Fill takes
// a block from the supply or the file. Writing pushes: bytes gather in a channel's buffer, which
// FlushBuffer hands to the output file. Both opens fill the table slot last, so a failed one
// leaves it empty.
ByteSource::ByteSource(std::unique_ptr<InputFile> file, std::size_t block_size)
    : file_(std::move(file)), block_size_(block_size == 0 ? 1 : block_size) {}

BlockSupply::Block ByteSource::ReadBlock() {
  // Allocated at the first direct read, so a source served by a supply from the start needs no
  // buffer.
  if (!buffer_) buffer_.reset(new char[block_size_]);
  const std::string_view bytes(buffer_.get(), file_->Read(buffer_.get(), block_size_));
  return BlockSupply::Block{bytes, FindByte(bytes, EndOfData)};
}

bool ByteSource::Fill() {
  if (ended_) return false;
  // The captured run still lies in the old block, so it must be appended before block_ changes;
  // the next run starts at 0.
  if (capture_) {
    AppendCaptured();
    capture_from_ = 0;
  }
  block_start_ += block_.size();
  pos_ = 0;
  len_ = 0;
  const BlockSupply::Block block = supply_ != nullptr ? supply_->NextBlock() : ReadBlock();
  block_ = block.bytes;
  len_ = block.data_end;
  // With byte 26 at index 2 of a 5-byte block, len_ is 2 and ended_ is set, yet the call gives
  // true: two bytes remain to be read.
  ended_ = block_.empty() || len_ < block_.size();
  return len_ > 0;
}

void CheckFileName(std::string_view name) {
  if (name.empty()) throw RunError(error::BadFileNameOrNumber);
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Unsigned, so that bytes from 128 up do not count as below 32 where char is signed.
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 32 || std::strchr("*?\"+,;<=>[]|", c) != nullptr) throw RunError(error::BadFileName);
    if (c == ':') {
      // "C:X" passes; "1:X" and "AB:X" do not.
      const bool after_drive_letter =
          i == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
      if (!after_drive_letter) throw RunError(error::BadFileName);
    }
  }
}

Channels::~Channels() { CloseAllQuietly(); }

void Channels::CheckOpen(const std::string& name, int channel) const {
  if (channel < 1 || channel > MaxChannel) throw RunError(error::BadFileNameOrNumber);
  CheckFileName(name);
  if (channels_[channel]) throw RunError(error::FileAlreadyOpen);
}

void Channels::OpenForReading(const std::string& name, int channel) {
  CheckOpen(name, channel);
  auto file = files_.OpenForReading(name);
  auto c = std::make_unique<Channel>();
  // Taken before the file moves into the ByteSource.
  c->identity = file->Identity();
  c->input = std::make_unique<ByteSource>(std::move(file), read_block_size_);
  channels_[channel] = std::move(c);
}

void Channels::OpenForWriting(const std::string& name, int channel, WriteMode mode) {
  CheckOpen(name, channel);
  // Compared before the open, which may replace a file that another channel, reading or writing,
  // still holds.
  if (auto identity = files_.IdentityOf(name)) {
    for (const auto& other : channels_) {
      if (other && other->identity == *identity) throw RunError(error::FileAlreadyOpen);
    }
  }
  auto c = std::make_unique<Channel>();
  c->output = mode == WriteMode::CreateNew ? files_.CreateNew(name) : files_.OpenForWriting(name);
  c->identity = c->output->Identity();
  c->buffer.reserve(WriteBufferSize);
  c->spare.reserve(WriteBufferSize);
  channels_[channel] = std::move(c);
}

void Channels::FlushBuffer(Channel& c) {
  if (c.buffer.empty()) return;
  // The buffer is empty before the write, whatever the write does: what a
  // failed write could not take is not written again at the close.
  c.spare.clear();
  c.spare.swap(c.buffer);
  c.output->Write(c.spare.data(), c.spare.size());
}

void Channels::CloseChannel(int channel) {
  if (Find(channel) == nullptr) return;
  // Out of the table first: if the flush or Close throws, the number is free and unwinding
  // destroys the channel.
  std::unique_ptr<Channel> c = std::move(channels_[channel]);
  if (c->output) {
    FlushBuffer(*c);
    c->output->Close();
  }
}

void Channels::CloseAllQuietly() {
  for (int channel = 1; channel <= MaxChannel; ++channel) {
    try {
      CloseChannel(channel);  // which releases the channel before it can fail
    } catch (const RunError&) {
      // The program is stopping; what could not be written stays unwritten.
    }
  }
}

void Channels::Discard(int channel) noexcept {
  // With the buffer empty, FlushBuffer returns at once and only Close is left to run.
  if (Channel* c = Find(channel); c != nullptr) c->buffer.clear();
  try {
    CloseChannel(channel);
  } catch (...) {
    // Nothing of it is wanted any more.
  }
}

Channels::Channel& Channels::Existing(int channel) {
  if (Channel* c = Find(channel); c != nullptr) return *c;
  throw RunError(error::BadFileNameOrNumber);
}

ByteSource& Channels::ReadingFailure(int channel) {
  Channel& c = Existing(channel);
  if (!c.input) throw RunError(error::InputPastEndOfFile);
  return *c.input;
}

Channels::Channel& Channels::Writing(int channel) {
  Channel& c = Existing(channel);
  if (!c.output) throw RunError(error::BadFileMode);
  return c;
}

// Write's way when the bytes do not fit in the buffer, or the channel
// cannot take them.
void Channels::WriteOut(int channel, std::string_view bytes) {
  Channel& c = Writing(channel);
  // Flushing first keeps the bytes in order and leaves the buffer empty: 65536 bytes then still
  // fit, while 65537 go straight to the file.
  FlushBuffer(c);
  if (bytes.size() > WriteBufferSize) {
    c.output->Write(bytes.data(), bytes.size());
  } else {
    c.buffer.append(bytes);
  }
}

void Channels::Sync(int channel) {
  Channel& c = Writing(channel);
  // Bytes still in the buffer would miss the file's own Sync.
  FlushBuffer(c);
  c.output->Sync();
}

}  // namespace xfersum
