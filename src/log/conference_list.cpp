// The conference list: counted in a first pass, named in a second. The
// list is kept by the board software; of it only the nine header fields
// and characters 5 to 12 of every later field mean anything here.
#include <cstring>

#include "driver/program_state.h"
#include "log/conference_table.h"
#include "text/run_error.h"
#include "text/text_functions.h"

namespace xfersum {
namespace {

constexpr int Channel = 1;

}  // namespace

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
  slots_.assign(size, 0);
  mask_ = size - 1;
  shift_ = 64 - bits;
  count_ = static_cast<std::uint32_t>(count);
  keys_.assign(static_cast<std::size_t>(count) + 1, 0);
  eight_.assign(static_cast<std::size_t>(count) + 1, 0);
  const std::size_t mask = size - 1;
  for (std::int32_t i = 1; i <= count; ++i) {
    if (names[i].size() != 8) continue;
    const std::uint64_t key = Key(names[i].data());
    keys_[i] = key;
    eight_[i] = 1;
    for (std::size_t s = Home(key);; s = (s + 1) & mask) {
      if (slots_[s] == 0) {
        slots_[s] = static_cast<std::uint16_t>(i);
        break;
      }
      if (keys_[slots_[s]] == key) break;  // the first of equal names stays
    }
  }
}

void ConferenceNameIndex::clear() {
  slots_.assign(1, 0);
  mask_ = 0;
  shift_ = 64;
  count_ = 0;
  keys_.clear();
  eight_.clear();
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

void CountConferences(ProgramState& state) {
  FormattedWriter& out = state.writer;
  FieldReader& in = state.reader;
  out.ConsoleLineEnd();
  out.ConsoleText("Counting conferences     ", ItemEnd::KeepLine);

  in.OpenForReading(state.settings.conference_file, Channel);
  std::int64_t fields = 0;
  while (!in.AtEnd(Channel)) {
    in.ReadText(Channel);
    ++fields;
  }
  const std::int64_t count = fields - ConferenceListHeaderFields;
  state.channels.CloseChannel(Channel);

  out.BeginStatement();
  out.PutInteger(count, ItemEnd::KeepLine);
  out.PutText(" Found", ItemEnd::EndLine);

  CreateConferenceTables(state.conferences, count);
}

void ReadConferenceNames(ProgramState& state) {
  FormattedWriter& out = state.writer;
  FieldReader& in = state.reader;
  ConferenceTable& table = state.conferences;
  out.ConsoleLineEnd();
  out.BeginStatement();
  out.PutText("Getting conference names from ", ItemEnd::KeepLine);
  out.PutText(UpperCase(state.settings.conference_file), ItemEnd::KeepLine);
  out.PutText("    ", ItemEnd::KeepLine);
  out.EndStatement();

  in.OpenForReading(state.settings.conference_file, Channel);
  for (int i = 0; i < ConferenceListHeaderFields; ++i) in.ReadText(Channel);
  // The count came from the first pass; the list is taken not to have
  // changed in between.
  for (std::int32_t i = 1; i <= table.count; ++i) table.names[i] = MidPart(in.ReadText(Channel), 5, 8);
  state.channels.CloseChannel(Channel);
  IndexConferenceNames(table);

  out.ConsoleText("Done", ItemEnd::EndLine);
}

}  // namespace xfersum
