// What the log scan adds up over all conferences.
#pragma once

#include <array>
#include <cstdint>

namespace xfersum {

struct TrafficTotals {
  std::array<std::int32_t, 9> CategoryTotals{};  // 1..8; [0] unused
  std::int32_t grand_out_total = 0;
  std::int32_t grand_in_total = 0;
};

}  // namespace xfersum
