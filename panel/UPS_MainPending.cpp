// The operations of the main window's pages that the hub calls, with the
// smallest bodies that keep its sequences right.  Each one moves out of here,
// into a unit of its own page or form, when that page is built: status and
// information pages with the gauges, options with the device list and
// autorun, event list, command list, log and terminal.
#include "UPS_Main.h"

// ---------------------------------------------------------------- pages: what their templates cannot say

void TMainForm::InitEventsPage() {}

// ---------------------------------------------------------------- event and command lists

void TMainForm::LoadEvents(const std::string&) {}
void TMainForm::LoadCommands(const std::string&) {}
