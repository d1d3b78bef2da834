// The calendar phase: reads today's date once, so a run that passes
// midnight keeps the date it started with. It prints nothing.
#include "calendar/calendar.h"
#include "driver/program_state.h"

namespace xfersum {

void CalendarPhase(ProgramState& state) {
  state.calendar = BuildCalendar(state.host.clock.Today(), state.settings.keep_days);
}

}  // namespace xfersum
