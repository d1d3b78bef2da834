// The board's conferences in list order, with the counts the log scan
// fills. The conference list phases (log/conference_list.h) make it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace xfersum {

inline constexpr int MaxConferences = 3639;

// A hash map from each name of a conference list to the first conference
// (in list order) that holds it: a lookup costs the same however many
// conferences there are. The names of the log are eight characters long,
// and so is every name a list of the usual form gives: those are held
// apart, as numbers by conference, with a table of conference numbers
// over them, both small enough to stay in the processor's cache while a
// long log streams past (the log scan looks up nearly every record); a
// name of any other length is found in a second table.
class ConferenceNameIndex {
 public:
  // Indexes names[1..count]; the first of equal names wins.
  void Build(const std::vector<std::string>& names, std::int32_t count);
  // The first conference of `names` (the list Build was given) named
  // `name`, or 0.
  std::int32_t Find(const std::vector<std::string>& names, std::string_view name) const;
  // Whether conference `position` (1..count) of `names` is named `name`.
  bool Names(const std::vector<std::string>& names, std::int32_t position, std::string_view name) const {
    if (name.size() == 8 && static_cast<std::size_t>(position) < eight_.size()) {
      return eight_[position] == EightBytes(name.data()) && is_eight_[position] != 0;
    }
    return names[position] == name;
  }
  bool empty() const { return conferences_.empty(); }
  // No two conferences share a name: the conference named `name` at a
  // position is then the first one so named.
  bool unique() const { return unique_; }
  void clear();

 private:
  static std::uint64_t EightBytes(const char* bytes) {
    std::uint64_t key;
    std::memcpy(&key, bytes, 8);
    return key;
  }
  struct Slot {
    std::uint64_t head = 0;        // the name's first eight bytes, zero-filled
    std::uint32_t length = 0;
    std::int32_t conference = 0;   // 0: a free slot
  };
  std::size_t Home(std::uint64_t head, std::uint32_t length) const;
  std::size_t Home8(std::uint64_t key) const;
  // Names of eight bytes: open addressing, a power of two long, of
  // conferences whose names eight_ holds.
  std::vector<std::uint16_t> conferences_;  // 0: a free slot
  // Names of any other length.
  std::vector<Slot> slots_;
  int shift_ = 64;                 // 64 - log2 of the number of slots
  // By conference: the bytes of its name when it is eight bytes long.
  std::vector<std::uint64_t> eight_;
  std::vector<std::uint8_t> is_eight_;
  bool unique_ = true;
};

struct ConferenceTable {
  std::int32_t count = 0;                                // n
  std::vector<std::string> names;                        // 0..n; [0] empty
  std::vector<std::array<std::int32_t, 9>> category_counts;   // [0..n][0..8]
  std::vector<std::array<std::int32_t, 3>> direction_totals;  // [0..n][0..2]: 1 OUT, 2 IN
  ConferenceNameIndex name_index;  // built from names[1..n] once they are read
};

// Creates the tables for conferences 0..count (error 9 outside 0 to
// MaxConferences, before anything is changed).
void CreateConferenceTables(ConferenceTable& table, std::int64_t count);
// Builds name_index from names[1..count]; the first of equal names wins.
void IndexConferenceNames(ConferenceTable& table);

}  // namespace xfersum
