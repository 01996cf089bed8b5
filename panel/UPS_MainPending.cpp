// The operations of the main window's pages that the hub calls, with the
// smallest bodies that keep its sequences right.  Each one moves out of here,
// into a unit of its own page or form, when that page is built: status and
// information pages with the gauges, options with the device list and
// autorun, event list, command list, log and terminal.
#include "UPS_Main.h"

// ---------------------------------------------------------------- pages: what their templates cannot say

void TMainForm::InitLogPage() {}
void TMainForm::InitTerminalPage() {}

// ---------------------------------------------------------------- event and command lists


// ---------------------------------------------------------------- log and terminal

void TMainForm::LoadLog(const std::string&) {}
void TMainForm::AddLogRecord(const TLogRec&) {}

std::string TMainForm::BytesToHex(const uint8_t* Data, uint32_t Count) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string s;
    for (uint32_t i = 0; i < Count; ++i) {
        s += Digits[Data[i] >> 4];
        s += Digits[Data[i] & 15];
    }
    return s;
}

// Every reply ends the wait state.
void TMainForm::TerminalOutput(const std::string&, TColor) { HideWait(); }
