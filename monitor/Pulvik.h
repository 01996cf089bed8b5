// The monitor program's own class: the settings file and its loader.
#pragma once

#include <string>

#include "monitor/UPS_Obj.h"

class TMonApp : public TUpsUSBMon {
public:
    explicit TMonApp(const std::string& Suffix);

    // Reads section "Main" of the settings file, key by key into the
    // properties.  A value out of its property's range stops the reading
    // there with ERangeError: the keys before it have taken effect, that key
    // and the ones after it keep their values.  Installed as OnInit, whose
    // guard swallows the error.
    void LoadSettings(TObject* Sender);

    const std::string& IniPath() const { return FIniPath; }

protected:
    std::string FIniPath;
};

// The program: reads "/Suffix", runs a TMonApp, frees it.  Returns the exit code.
int PulvikMain();
