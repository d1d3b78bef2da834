// The conference list: counted in a first pass, named in a second.
#include "driver/program_state.h"
#include "log/conference_table.h"

namespace xfersum {

void CountConferences(ProgramState&) {}
void ReadConferenceNames(ProgramState&) {}

}  // namespace xfersum
