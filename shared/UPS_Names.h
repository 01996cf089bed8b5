// What the monitor and the control panel must call alike: the files of the
// data folder, the settings file's keys with their defaults and bounds, the
// two programs' file names and the commands of the monitor's tray menu.  A
// name changed on one side only would leave the other program, and the
// files a user already has, behind.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------- the data folder's files

constexpr char LogFileName[] = "Pulvik.ups";       // the log: the monitor writes, the panel reads
constexpr char StatFileName[] = "Stat.ups";        // the statistics: the monitor writes, the diagram reads
constexpr char EventsFileName[] = "Events.ups";    // the event rules: the panel writes, the monitor reads
constexpr char CommandsFileName[] = "Cmds.ups";    // the UPS commands: likewise
constexpr char TerminalFileName[] = "Term.ups";    // the panel's terminal page, kept across runs
constexpr char SettingsFileName[] = "Pulvik.ini";  // the settings: the panel writes, the monitor reads

// All of them: the files no other writer may take over.
constexpr const char* DataFileNames[] = {EventsFileName, CommandsFileName, LogFileName,
                                         StatFileName,   SettingsFileName, TerminalFileName};

// ---------------------------------------------------------------- the programs

// Side by side in one folder: the monitor starts the panel from there, the
// panel links only to the monitor there and registers it for autorun.
constexpr char MonitorProgramName[] = "Pulvik.exe";
constexpr char PanelProgramName[] = "Ravek.exe";

// ---------------------------------------------------------------- the settings file

// Every key lies in this section of SettingsFileName.
constexpr char SettingsSection[] = "Main";

// A number of the settings file: its key and the value that a missing key or
// one that holds no number reads as.  Periods and waits are in milliseconds.
struct TNumberSetting {
    const char* Key;
    int Default;
};
// One that the options page edits, within the range of its spin edit; the
// panel shows a value from the file brought into the range.
struct TOptionSetting : TNumberSetting {
    int Min, Max;
};

constexpr TOptionSetting skInterval{{"Interval", 2500}, 500, 60000};              // the poll on mains
constexpr TOptionSetting skFailInterval{{"FailInterval", 1000}, 500, 60000};      // the poll on battery
constexpr TOptionSetting skStatInterval{{"StatInterval", 60000}, 1000, 3600000};  // a statistics record (edited in s)
constexpr TOptionSetting skTimeOut{{"TimeOut", 500}, 100, 10000};                 // the wait for the UPS's reply
constexpr TNumberSetting skSignalCheckInterval{"SignalCheckInterval", 250};       // the pipe tick of both
constexpr TNumberSetting skMaxNoAnswer{"MaxNoAnswer", 3};  // failed status reads before the link is lost
// The panel's own: its window's place (written when it ends; the place in its
// resource by default) and whether the terminal page shows (a Boolean, False
// by default, which nobody writes).
constexpr char skFormTop[] = "FormTop";
constexpr char skFormLeft[] = "FormLeft";
constexpr char skShowTerminal[] = "ShowTerminal";
// Texts, empty by default: the UPS's device path, and the device log's file
// in the data folder.
constexpr char skDevice[] = "Device";
constexpr char skDevLog[] = "DevLog";

// A number setting as the settings file holds it; Ini is a profile file
// object (TIniFile) on that file.
template <class TIni> int ReadSetting(const TIni& Ini, const TNumberSetting& Setting) {
    return Ini.ReadInteger(SettingsSection, Setting.Key, Setting.Default);
}

// The monitor raises a smaller period to these; the panel's pipe tick keeps
// to the same least period.
constexpr uint32_t MinPollInterval = 500;
constexpr uint32_t MinFailInterval = 500;
constexpr uint32_t MinStatInterval = 1000;
constexpr uint32_t MinSignalCheckInterval = 100;

// ---------------------------------------------------------------- the tray menu

// The command identifiers of the monitor's tray menu, as its window gets them
// in WM_COMMAND.
enum TTrayCommand : uint16_t { cmOpenDialog = 1, cmCloseDialog = 2, cmExit = 3 };
