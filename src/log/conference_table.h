// The board's conferences in list order, with the counts the log scan
// fills. The conference list phases (log/conference_list.h) make it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace xfersum {

inline constexpr int MaxConferences = 3639;
// The fields at the head of the conference list, before the first
// conference.
inline constexpr int ConferenceListHeaderFields = 9;

// The conferences of a list by name, for the names of log records, which
// are eight characters long: only a name of eight bytes can equal one, so
// only those are held, each as one number, in a table of open addressing
// (kept small enough to stay in the processor's cache while a long log
// streams past, as the scan looks up nearly every record).
class ConferenceNameIndex {
 public:
  // Indexes names[1..count]; the first of equal names wins.
  void Build(const std::vector<std::string>& names, std::int32_t count);
  // An eight-byte name as the index holds it.
  static std::uint64_t Key(const char* eight_bytes) {
    std::uint64_t key;
    std::memcpy(&key, eight_bytes, 8);
    return key;
  }
  // `position` when that conference (1..count) has the name, else the
  // first conference of the list with the name, else 0.
  [[gnu::always_inline]] std::int32_t Find(std::uint64_t name, std::int32_t position) const {
    if (static_cast<std::uint32_t>(position) > count_) position = 0;
    return FindFrom(name, position);
  }
  // Find, for a `position` from 0 to count + 1.
  [[gnu::always_inline]] std::int32_t FindFrom(std::uint64_t name, std::int32_t position) const {
    if (keys_[static_cast<std::size_t>(position)] == name) return position;
    const std::uint16_t* const slots = slots_.data();
    const std::uint64_t* const slot_keys = slot_keys_.data();
    for (std::size_t s = Home(name);; s = (s + 1) & mask_) {
      const std::uint16_t conference = slots[s];
      if (conference == 0 || slot_keys[s] == name) return conference;
    }
  }
  // No two conferences share an eight-byte name: a name's conference is
  // then the same at any position.
  bool unique() const { return unique_; }

 private:
  std::size_t Home(std::uint64_t key) const {
    // One multiplication (by 2^64 over the golden ratio), then the top
    // bits: every byte of the name moves them.
    return shift_ == 64 ? 0 : static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  std::vector<std::uint16_t> slots_ = std::vector<std::uint16_t>(1, 0);  // conferences; 0: a free slot
  std::vector<std::uint64_t> slot_keys_ = std::vector<std::uint64_t>(1, 0);  // their names, beside them
  std::size_t mask_ = 0;              // the number of slots less 1
  int shift_ = 64;                    // 64 - log2 of the number of slots
  std::uint32_t count_ = 0;           // conferences indexed
  bool unique_ = true;
  // By conference, 0 to count + 1: its name, or NoName where it is not
  // eight bytes long and at 0 and count + 1.
  std::vector<std::uint64_t> keys_ = std::vector<std::uint64_t>(2, NoName);
  // Eight bytes 26 (EndOfData, the byte the data of a file end at): no
  // field holds one.
  static constexpr std::uint64_t NoName = 0x0101010101010101ull * 26;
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

}  // namespace xfersum
