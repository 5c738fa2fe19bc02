// Ctrl-C and SIGTERM stop the run cleanly, so no temporary file is left
// behind; a closed downstream pipe shows up as a write error, not a kill.
#pragma once

namespace denoise {

void installSignalHandlers();
bool interrupted();
// Throws a ToolError naming `what` when an interrupt has arrived.
void checkInterrupt(const char* what);

}  // namespace denoise
