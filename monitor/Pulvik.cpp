// The monitor program: its class and its life from start to end.
#include "monitor/Pulvik.h"

#include <memory>

#include "base/IniFiles.h"
#include "monitor/UPS_ObjPure.h"
#include "shared/UPS_Proc.h"

TMonApp::TMonApp(const std::string& Suffix) : TUpsUSBMon(Suffix) {
    FIniPath = FFolder + "Pulvik.ini";
    SetOnInit(TNotifyEvent::Of<&TMonApp::LoadSettings>(this));
}

void TMonApp::LoadSettings(TObject*) {
    const TIniFile ini(FIniPath);
    const std::string Main = "Main";
    SetDevice(ini.ReadString(Main, "Device", ""));
    SetInterval(SettingCardinal(ini.ReadInteger(Main, "Interval", 2500)));
    SetFailInterval(SettingCardinal(ini.ReadInteger(Main, "FailInterval", 1000)));
    SetStatInterval(SettingCardinal(ini.ReadInteger(Main, "StatInterval", 60000)));
    SetSignalCheckInterval(SettingCardinal(ini.ReadInteger(Main, "SignalCheckInterval", 250)));
    SetTimeout(SettingCardinal(ini.ReadInteger(Main, "TimeOut", 500)));
    SetDevLogFile(ini.ReadString(Main, "DevLog", ""));
    SetMaxNoAnswer(SettingWord(ini.ReadInteger(Main, "MaxNoAnswer", 3)));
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
