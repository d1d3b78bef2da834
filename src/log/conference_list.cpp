// The conference list: counted in a first pass, named in a second. The
// list is kept by the board software; of it only the nine header fields
// and characters 5 to 12 of every later field mean anything here.
#include "log/conference_list.h"

#include "text/channels.h"
#include "text/field_reader.h"
#include "text/formatted_writer.h"
#include "text/text_functions.h"

namespace xfersum {

constexpr int Channel = 1;

void CountConferences(FormattedWriter& out, FieldReader& in, Channels& channels,
                      const std::string& list_file, ConferenceTable& table) {
  out.ConsoleLineEnd();
  out.ConsoleText("Counting conferences     ", ItemEnd::KeepLine);

  in.OpenForReading(list_file, Channel);
  std::int64_t fields = 0;
  std::string spill;  // the fields are counted, not kept
  while (!in.AtEnd(Channel)) {
    in.ReadText(Channel, spill);
    ++fields;
  }
  const std::int64_t count = fields - ConferenceListHeaderFields;
  channels.CloseChannel(Channel);

  out.BeginStatement();
  out.PutInteger(count, ItemEnd::KeepLine);
  out.PutText(" Found", ItemEnd::EndLine);

  CreateConferenceTables(table, count);
}

void ReadConferenceNames(FormattedWriter& out, FieldReader& in, Channels& channels,
                         const std::string& list_file, ConferenceTable& table) {
  out.ConsoleLineEnd();
  out.BeginStatement();
  out.PutText("Getting conference names from ", ItemEnd::KeepLine);
  out.PutText(UpperCase(list_file), ItemEnd::KeepLine);
  out.PutText("    ", ItemEnd::KeepLine);
  out.EndStatement();

  in.OpenForReading(list_file, Channel);
  std::string spill;
  for (int i = 0; i < ConferenceListHeaderFields; ++i) in.ReadText(Channel, spill);
  // The count came from the first pass; the list is taken not to have
  // changed in between.
  for (std::int32_t i = 1; i <= table.count; ++i) table.names[i] = MidPart(in.ReadText(Channel, spill), 5, 8);
  channels.CloseChannel(Channel);
  table.name_index.Build(table.names, table.count);

  out.ConsoleText("Done", ItemEnd::EndLine);
}

}  // namespace xfersum
