// The board's conferences in list order, with the counts the log scan
// fills; and the two phases that read the conference list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace xfersum {

struct ProgramState;

inline constexpr int MaxConferences = 3639;

struct ConferenceTable {
  std::int32_t count = 0;                                // n
  std::vector<std::string> names;                        // 0..n; [0] empty
  std::vector<std::array<std::int32_t, 9>> category_counts;   // [0..n][0..8]
  std::vector<std::array<std::int32_t, 3>> direction_totals;  // [0..n][0..2]: 1 OUT, 2 IN
};

void CountConferences(ProgramState& state);
void ReadConferenceNames(ProgramState& state);

}  // namespace xfersum
