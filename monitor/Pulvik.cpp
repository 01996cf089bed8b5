// The monitor program: its class and its life from start to end.
#include "monitor/Pulvik.h"

#include <memory>

#include "base/IniFiles.h"
#include "monitor/UPS_ObjPure.h"
#include "shared/UPS_Names.h"
#include "shared/UPS_Proc.h"

TMonApp::TMonApp(const std::string& Suffix) : TUpsUSBMon(Suffix) {
    FIniPath = FFolder + SettingsFileName;
    SetOnInit(TNotifyEvent::Of<&TMonApp::LoadSettings>(this));
}

void TMonApp::LoadSettings(TObject*) {
    const TIniFile ini(FIniPath);
    SetDevice(ini.ReadString(SettingsSection, skDevice, ""));
    SetInterval(SettingCardinal(ReadSetting(ini, skInterval)));
    SetFailInterval(SettingCardinal(ReadSetting(ini, skFailInterval)));
    SetStatInterval(SettingCardinal(ReadSetting(ini, skStatInterval)));
    SetSignalCheckInterval(SettingCardinal(ReadSetting(ini, skSignalCheckInterval)));
    SetTimeout(SettingCardinal(ReadSetting(ini, skTimeOut)));
    SetDevLogFile(ini.ReadString(SettingsSection, skDevLog, ""));
    SetMaxNoAnswer(SettingWord(ReadSetting(ini, skMaxNoAnswer)));
}

int PulvikMain() {
    const std::string suffix = Trim(GetSwitchValue("/Suffix", ""));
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
