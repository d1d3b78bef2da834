// The board's conferences in list order, with the counts the log scan
// fills; and the two phases that read the conference list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace xfersum {

struct ProgramState;

inline constexpr int MaxConferences = 3639;

struct ConferenceTable {
  std::int32_t count = 0;                                // n
  std::vector<std::string> names;                        // 0..n; [0] empty
  std::vector<std::array<std::int32_t, 9>> category_counts;   // [0..n][0..8]
  std::vector<std::array<std::int32_t, 3>> direction_totals;  // [0..n][0..2]: 1 OUT, 2 IN
  // Each name of names[1..n] to the first index that holds it, so that a
  // name is found in constant time however long the list is.
  std::unordered_map<std::string, std::int32_t> name_index;
};

// The first phase: counts the fields of the conference list, shows the
// count, and creates the tables for conferences 0..count, all counts 0 and
// all names empty. A count below 0 or above MaxConferences is error 9, after
// the console line.
void CountConferences(ProgramState& state);
// The second phase: characters 5 to 12 of each conference field become its
// name; then the name index is built.
void ReadConferenceNames(ProgramState& state);

// Creates the tables for conferences 0..count (error 9 outside 0 to
// MaxConferences, before anything is changed).
void CreateConferenceTables(ConferenceTable& table, std::int64_t count);
// Builds name_index from names[1..count]; the first of equal names wins.
void IndexConferenceNames(ConferenceTable& table);

}  // namespace xfersum
