// The conference table and its name index.
#include "log/conference_table.h"

#include <algorithm>
#include <bit>

#include "base/run_error.h"

namespace xfersum {

void ConferenceNameIndex::Build(const std::vector<std::string>& names, std::int32_t count) {
  static_assert(MaxConferences <= 0xFFFF, "a conference number fits in a slot");
  // At most a quarter of the slots in use keeps the probe runs short.
  const std::size_t size = std::max<std::size_t>(16, std::bit_ceil(4 * static_cast<std::size_t>(count)));
  slots_.assign(size, 0);
  slot_keys_.assign(size, 0);
  mask_ = size - 1;
  shift_ = 64 - std::countr_zero(size);
  count_ = static_cast<std::uint32_t>(count);
  unique_ = true;
  keys_.assign(static_cast<std::size_t>(count) + 2, NoName);
  for (std::int32_t i = 1; i <= count; ++i) {
    if (names[i].size() != 8) continue;
    const std::uint64_t key = Key(names[i].data());
    keys_[i] = key;
    for (std::size_t s = Home(key);; s = (s + 1) & mask_) {
      if (slots_[s] == 0) {
        slots_[s] = static_cast<std::uint16_t>(i);
        slot_keys_[s] = key;
        break;
      }
      if (keys_[slots_[s]] == key) {  // the first of equal names stays
        unique_ = false;
        break;
      }
    }
  }
}

void CreateConferenceTables(ConferenceTable& table, std::int64_t count) {
  // The per-category table of the original layout had to fit in 64 KB,
  // which is what bounds the count; a negative count has no rows at all.
  if (count < 0 || count > MaxConferences) throw RunError(error::SubscriptOutOfRange);
  const auto rows = static_cast<std::size_t>(count) + 1;
  table.count = static_cast<std::int32_t>(count);
  table.category_counts.assign(rows, {});
  table.direction_totals.assign(rows, {});
  table.names.assign(rows, std::string());
  table.name_index = ConferenceNameIndex();
}

}  // namespace xfersum
