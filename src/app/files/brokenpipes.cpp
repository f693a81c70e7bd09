#include "app/files/brokenpipes.h"

#include <csignal>

namespace mtr::app {

namespace {

void ignoreSignal(int) {}

}  // namespace

void keepRunningOnBrokenPipes() {
  // A handler that does nothing rather than SIG_IGN: an ignored signal stays
  // ignored in the programs this one starts (a print filter, a file manager,
  // the editor's own helpers), which expect the default; a handled one is
  // reset for them when they are started.
  struct sigaction action {};
  action.sa_handler = &ignoreSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace mtr::app
