// The two phases that read the board's conference list into the
// conference table, both on channel 1.
#pragma once

#include <string>

#include "log/conference_table.h"

namespace xfersum {

class Channels;
class FieldReader;
class FormattedWriter;

// The first phase: counts the fields of the conference list, shows the
// count, and creates the tables for conferences 0..count, all counts 0 and
// all names empty. A count below 0 or above MaxConferences is error 9, after
// the console line.
void CountConferences(FormattedWriter& out, FieldReader& in, Channels& channels,
                      const std::string& list_file, ConferenceTable& table);
// The second phase: characters 5 to 12 of each conference field become its
// name; then the name index is built.
void ReadConferenceNames(FormattedWriter& out, FieldReader& in, Channels& channels,
                         const std::string& list_file, ConferenceTable& table);

}  // namespace xfersum
