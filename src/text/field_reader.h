// Reading files field by field. A field ends at a comma as well as at a
// line end; the reader knows no lines. Texts are read as bytes, with no
// translation; the data end at the physical end or before the first byte 26.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/channels.h"

namespace xfersum {

// The longest text field; one more collected byte is error 5.
inline constexpr std::size_t MaxFieldLength = 32766;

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
  // read stayed inside it, else of `spill`, where they are collected.
  struct Consumed {
    std::string_view bytes;
    std::string spill;
  };
  // ReadText without a text per field, for a loop over a long file: a view
  // of the field where it stands in the reader's block, or, for a field
  // that is not there as it reads (one that runs on past the block, or
  // loses bytes to the rules), of `spill`, where it is collected. When
  // `consumed` is given it shows the bytes the read consumed. The views
  // are good until the next read or end-of-file test on the channel.
  std::string_view ReadText(int channel, std::string& spill, Consumed* consumed = nullptr);
  std::int16_t ReadInteger(int channel);
  bool AtEnd(int channel) { return channels_.Reading(channel).AtEnd(); }

  // While a capture is set, every byte that reads consume is appended to
  // it, a read that is given a Consumed included (the log copy's own tests
  // follow the copy's records with it).
  void SetCapture(std::string* sink) { capture_ = sink; }

 private:
  Channels& channels_;
  std::string* capture_ = nullptr;
};

}  // namespace xfersum
