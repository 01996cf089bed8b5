// The main window's own state, for the panel's tests and probes: the lists
// they set up or count, the gauges, the data folder and settings a diagram is
// made over, and the wait window.  TMainForm names this struct its friend.
#pragma once

#include <array>
#include <string>

#include "base/IniFiles.h"
#include "panel/Metters.h"
#include "panel/UPS_Main.h"
#include "panel/UPS_Wait.h"

struct TMainFormTestAccess {
    static TEventArray& Events(TMainForm& Form) { return Form.FEvents; }
    static TCommandArray& Commands(TMainForm& Form) { return Form.FCommands; }
    static const std::string& DataDir(const TMainForm& Form) { return Form.FDataDir; }
    static TIniFile* Ini(const TMainForm& Form) { return Form.FIni.get(); }
    // Null while no wait window is shown.
    static HWND WaitWindow(const TMainForm& Form) { return Form.FWaitForm ? Form.FWaitForm->Handle() : nullptr; }
    // Input and output voltage, input and output frequency; null before the
    // start has made them.
    static std::array<const TAnalogMetter*, 4> Gauges(const TMainForm& Form) {
        return {Form.FInpVoltMetter.get(), Form.FOutVoltMetter.get(), Form.FInFreqMetter.get(),
                Form.FOutFreqMetter.get()};
    }
};
