#pragma once

namespace mtr::app {

// Lets a write to a pipe or socket whose reader has gone fail with EPIPE
// instead of ending the process. The program talks to peers it does not own
// (the X server, the print system, mail servers, the session bus) through
// libraries that do not all spare it the signal. Call once, early in main.
void keepRunningOnBrokenPipes();

}  // namespace mtr::app
