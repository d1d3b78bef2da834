// Reading files field by field. A field ends at a comma as well as at a
// line end; the reader knows no lines. Texts are read as bytes, with no
// translation; the data end at the physical end or before the first byte 26.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/byte_search.h"
#include "text/channels.h"

namespace xfersum {

// The longest text field; one more collected byte is error 5.
inline constexpr std::size_t MaxFieldLength = 32766;

// InlineUsualField's last step, once the field's first byte after the
// blanks (`begin`) and its first stop byte (`stop`, a comma, CR, LF or
// NUL, or the window's size where there is none) are found: gives what
// InlineUsualField gives.
[[gnu::always_inline]] inline std::size_t FinishUsualField(std::string_view window, std::size_t begin,
                                                           std::size_t stop, std::string_view& field) {
  if (stop == window.size() || stop - begin > MaxFieldLength) return 0;
  std::size_t next = stop + 1;
  if (window[stop] == '\r') {
    if (next == window.size()) return 0;
    if (window[next] == '\n') ++next;
  } else if (window[stop] != ',') {
    return 0;  // a NUL or an LF, which do not end the field
  }
  std::size_t end = stop;
  while (end > begin && window[end - 1] == ' ') --end;
  field = std::string_view(window.data() + begin, end - begin);
  return next;
}

// The usual field of a text file, taken in one step: blanks, then bytes up
// to a comma or to CR LF, all inside `window`, the first of them neither a
// quote nor a tab. The reading rules then come down to this: the field is
// the bytes after the blanks, less the blanks at their end, and it can be
// shown where it stands. Gives the number of bytes the field takes with
// its end, or 0 for any other field (one that runs on past the window,
// begins with a quote or a tab, holds a NUL or an LF, is too long, or ends
// in a CR at the end of the window), which the full rules must read.
[[gnu::always_inline]] inline std::size_t InlineUsualField(std::string_view window, std::string_view& field) {
  const std::size_t begin = LeadingBlanks(window);
  if (begin == window.size() || window[begin] == '"' || window[begin] == '\t') return 0;
  // Blanks are no stop, so the search can start behind them.
  const std::size_t stop =
      begin + FindUnquotedStop(std::string_view(window.data() + begin, window.size() - begin));
  return FinishUsualField(window, begin, stop, field);
}

class FieldReader {
 public:
  explicit FieldReader(Channels& channels) : channels_(channels) {}

  void OpenForReading(const std::string& name, int channel) {
    channels_.OpenForReading(name, channel);
  }
  std::string ReadText(int channel) {
    std::string spill;
    return std::string(ReadText(channel, spill));
  }

  // The bytes a read consumed, the field's end included, for a copy that
  // keeps records as they stood: a view of the reader's block when the
  // read stayed inside it and was taken inline, else of `spill`, where they
  // are collected up to ConsumedKeptWhole bytes. Beyond that (a run of NUL
  // bytes, which no field keeps, can be of any length) `complete` is false
  // and only where they lie in the file is known: `size` bytes from `begin`.
  static constexpr std::size_t ConsumedKeptWhole = 1 << 20;
  static_assert(DefaultReadBlockSize <= ConsumedKeptWhole, "a record inside a read block is kept whole");
  struct Consumed {
    std::string_view bytes;
    std::string spill;
    std::uint64_t begin = 0;
    std::uint64_t size = 0;
    bool complete = true;
  };
  // ReadText without a text per field: a view of the field where it
  // stands in the reader's block, or, for a field that is not there as it
  // reads (one that runs on past the block, or loses bytes to the rules),
  // of `spill`, where it is collected. The view is good until the next read
  // or end-of-file test on the channel.
  std::string_view ReadText(int channel, std::string& spill) { return Stream(*this, channel).Next(spill); }
  std::int16_t ReadInteger(int channel);
  bool AtEnd(int channel) { return channels_.Reading(channel).AtEnd(); }

  // While a capture is set, every byte that reads consume is appended to
  // it, a read that is given a Consumed included (the log copy's own tests
  // follow the copy's records with it).
  void SetCapture(std::string* sink) { capture_ = sink; }

  // The fields of one open channel in turn, for a loop over a long file:
  // Next reads as ReadText(channel, spill) does, with the channel looked up
  // once, and when `consumed` is given it shows the bytes the read consumed.
  // The stream is good while the channel stays open.
  class Stream {
   public:
    Stream(FieldReader& reader, int channel) : reader_(reader), in_(reader.channels_.Reading(channel)) {}
    bool AtEnd() { return in_.AtEnd(); }
    std::string_view Next(std::string& spill, Consumed* consumed = nullptr) {
      const std::string_view window = in_.Window();
      std::string_view field;
      const std::size_t taken = reader_.capture_ == nullptr ? InlineUsualField(window, field) : 0;
      if (taken == 0) return reader_.ReadByTheRules(in_, spill, consumed);
      if (consumed != nullptr) {
        consumed->bytes = std::string_view(window.data(), taken);
        consumed->begin = in_.Offset();
        consumed->size = taken;
        consumed->complete = true;
      }
      in_.Consume(taken);
      return field;
    }

    // The channel's bytes, for a caller that takes some records in
    // another way (the log scan, from counts worked out ahead).
    ByteSource& Bytes() { return in_; }

   private:
    FieldReader& reader_;
    ByteSource& in_;
  };

 private:
  // A field of any kind, read by the full rules (ReadText's way when the
  // usual field cannot be taken inline).
  std::string_view ReadByTheRules(ByteSource& in, std::string& spill, Consumed* consumed);

  Channels& channels_;
  std::string* capture_ = nullptr;
};

}  // namespace xfersum
