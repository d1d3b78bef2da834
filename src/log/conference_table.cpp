// The conference table and its name index.
#include "log/conference_table.h"

#include <cstring>

#include "base/run_error.h"

namespace xfersum {
namespace {

// The first eight bytes of a name, zero-filled, as one number.
std::uint64_t NameHead(std::string_view name) {
  std::uint64_t head = 0;
  if (!name.empty()) std::memcpy(&head, name.data(), name.size() < 8 ? name.size() : 8);
  return head;
}

}  // namespace

std::size_t ConferenceNameIndex::Home(std::uint64_t head, std::uint32_t length) const {
  // A strong mix, then the top bits: every byte of the name counts.
  std::uint64_t h = head ^ (static_cast<std::uint64_t>(length) << 59);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return static_cast<std::size_t>(h >> shift_);
}

std::size_t ConferenceNameIndex::Home8(std::uint64_t key) const {
  // One multiplication (by 2^64 over the golden ratio), then the top bits:
  // short to compute, and every byte of the name moves them.
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
}

void ConferenceNameIndex::Build(const std::vector<std::string>& names, std::int32_t count) {
  static_assert(MaxConferences <= 0xFFFF, "a conference number fits in a slot");
  // At most half the slots in use keeps the probe runs short.
  std::size_t size = 16;
  int bits = 4;
  while (size < 2 * static_cast<std::size_t>(count)) {
    size *= 2;
    ++bits;
  }
  clear();
  conferences_.assign(size, 0);
  slots_.assign(size, Slot{});
  shift_ = 64 - bits;
  eight_.assign(static_cast<std::size_t>(count) + 1, 0);
  is_eight_.assign(static_cast<std::size_t>(count) + 1, 0);
  const std::size_t mask = size - 1;
  for (std::int32_t i = 1; i <= count; ++i) {
    const std::string& name = names[i];
    if (name.size() == 8) {
      const std::uint64_t key = EightBytes(name.data());
      eight_[i] = key;
      is_eight_[i] = 1;
      for (std::size_t s = Home8(key);; s = (s + 1) & mask) {
        if (conferences_[s] == 0) {
          conferences_[s] = static_cast<std::uint16_t>(i);
          break;
        }
        if (eight_[conferences_[s]] == key) {  // the first of equal names stays
          unique_ = false;
          break;
        }
      }
      continue;
    }
    const std::uint64_t head = NameHead(name);
    const auto length = static_cast<std::uint32_t>(name.size());
    for (std::size_t s = Home(head, length);; s = (s + 1) & mask) {
      Slot& slot = slots_[s];
      if (slot.conference == 0) {
        slot = Slot{head, length, i};
        break;
      }
      if (slot.head == head && slot.length == length && names[slot.conference] == name) {
        unique_ = false;
        break;
      }
    }
  }
}

void ConferenceNameIndex::clear() {
  conferences_.clear();
  slots_.clear();
  eight_.clear();
  is_eight_.clear();
  unique_ = true;
}

std::int32_t ConferenceNameIndex::Find(const std::vector<std::string>& names,
                                       std::string_view name) const {
  if (conferences_.empty()) return 0;
  const std::size_t mask = conferences_.size() - 1;
  if (name.size() == 8) {
    // A slot holds only the conference; its name is the one kept by
    // conference for the position test. Both tables together stay small
    // enough to share the processor's first cache with the log streaming
    // past.
    const std::uint64_t key = EightBytes(name.data());
    for (std::size_t s = Home8(key);; s = (s + 1) & mask) {
      const std::uint32_t conference = conferences_[s];
      if (conference == 0 || eight_[conference] == key) return static_cast<std::int32_t>(conference);
    }
  }
  const std::uint64_t head = NameHead(name);
  const auto length = static_cast<std::uint32_t>(name.size());
  for (std::size_t s = Home(head, length);; s = (s + 1) & mask) {
    const Slot& slot = slots_[s];
    if (slot.conference == 0) return 0;
    if (slot.head == head && slot.length == length &&
        (length <= 8 || names[slot.conference] == name)) {
      return slot.conference;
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
  table.name_index.clear();
}

void IndexConferenceNames(ConferenceTable& table) { table.name_index.Build(table.names, table.count); }

}  // namespace xfersum
