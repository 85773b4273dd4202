#pragma once
// The signals by which Linux asks a program to end: SIGTERM (a service
// manager stopping it), SIGINT (Ctrl+C in its terminal) and SIGHUP (its
// terminal gone). A program that wants to end in order catches them here.
#include <functional>
#include <string>

// From this call on, the first of the three signals runs `onStop` with the
// signal's name ("SIGTERM", "SIGINT", "SIGHUP") on a thread of the catcher's
// own, never inside the signal handler, so it may lock and allocate. Any
// later one ends the process at once, as that signal does uncaught: a
// second Ctrl+C is the way out of an end that takes too long. A new call
// replaces `onStop` and counts afresh.
void CatchStopSignals(std::function<void(const std::string& signalName)> onStop);
// The three signals end the process again as they do uncaught; once this
// returns, `onStop` is not running and will not be called.
void ReleaseStopSignals();
