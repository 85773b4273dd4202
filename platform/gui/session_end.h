#pragma once
// The end of the session as Linux has it: SIGTERM (a service manager stops
// the program), SIGINT (Ctrl+C) and SIGHUP (its terminal is gone).
#include <functional>
#include <string>

// From this call on, the first of those signals runs `onEnd` with the
// signal's name on the main thread, from its event loop, as Windows hands
// the end of a session to a program's windows; a second one ends the
// process at once. Null: the signals end the process again as they do
// uncaught.
void CatchEndOfSession(std::function<void(const std::string& signalName)> onEnd);
