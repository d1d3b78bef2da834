// Log trimming.
#include "log/log_trimming.h"

#include "driver/program_state.h"

namespace xfersum {

void OpenScratchLog(ProgramState&) {}
void CopyStartTest(ProgramState&, const LogRecord&) {}
void BlockCopyStep(ProgramState&, const LogRecord&) {}
void PlainCopyStep(ProgramState&, const LogRecord&) {}
void EndOfLogCopy(ProgramState&) {}
void RotateLog(ProgramState&) {}

}  // namespace xfersum
