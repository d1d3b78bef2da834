// Reading files field by field. A field ends at a comma as well as at a
// line end; the reader knows no lines. Texts are read as bytes, with no
// translation; the data end at the physical end or before the first byte 26.
#pragma once

#include <cstdint>
#include <string>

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
  std::string ReadText(int channel);
  std::int16_t ReadInteger(int channel);
  bool AtEnd(int channel);

  // While a capture is set, every byte that reads on that channel consume
  // is appended to it (the log copy keeps lines byte for byte with it).
  void SetCapture(std::string* sink) { capture_ = sink; }

 private:
  std::string ReadQuoted(ByteSource& in);
  std::string ReadUnquoted(ByteSource& in);
  void Take(ByteSource& in);  // consumes the peeked byte
  void TakeRun(ByteSource& in, std::size_t n);

  Channels& channels_;
  std::string* capture_ = nullptr;
};

}  // namespace xfersum
