// The monitor program: its class and its life from start to end.
#include "Pulvik.h"

#include <memory>

#include "UPS_Interim.h"
#include "UPS_ObjPure.h"
#include "UPS_Proc.h"

TMonApp::TMonApp(const std::string& Suffix) : TUpsUSBMon(Suffix) {
    FIniPath = FFolder + "Pulvik.ini";
    SetOnInit(TNotifyEvent::Of<&TMonApp::LoadSettings>(this));
}

void TMonApp::LoadSettings(TObject*) {
    const char* Main = "Main";
    const std::string& ini = FIniPath;
    SetDevice(InterimIniReadString(ini, Main, "Device", ""));
    SetInterval(SettingCardinal(InterimIniReadInteger(ini, Main, "Interval", 2500)));
    SetFailInterval(SettingCardinal(InterimIniReadInteger(ini, Main, "FailInterval", 1000)));
    SetStatInterval(SettingCardinal(InterimIniReadInteger(ini, Main, "StatInterval", 60000)));
    SetSignalCheckInterval(SettingCardinal(InterimIniReadInteger(ini, Main, "SignalCheckInterval", 250)));
    SetTimeout(SettingCardinal(InterimIniReadInteger(ini, Main, "TimeOut", 500)));
    SetDevLogFile(InterimIniReadString(ini, Main, "DevLog", ""));
    SetMaxNoAnswer(SettingWord(InterimIniReadInteger(ini, Main, "MaxNoAnswer", 3)));
}

int PulvikMain() {
    const std::string suffix = TrimBlanks(GetSwitchValue("/Suffix", ""));
    int code = 0;
    auto app = std::make_unique<TMonApp>(suffix);
    try {
        app->Run();
    } catch (...) {
        // Run has taken everything down already; the object is freed below.
        code = 1;
    }
    app.reset();
    return code;
}
