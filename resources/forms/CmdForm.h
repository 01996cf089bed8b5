// The command editor TCmdForm: identifiers 2100-2199.
#pragma once
// cbCommand, btnOk and btnCancel carry the form's name, since the event editor has its own.
#define IDD_CmdForm 121
#define IDC_lblCommandDescr 2101
#define IDC_edCommandDescr 2102
#define IDC_lblCommand 2103
#define IDC_CmdcbCommand 2104
#define IDC_pcCommandParams 2105
#define IDC_pnlNoParams 2106
#define IDC_lblPowerOff 2110
#define IDC_sePowerOffMin 2111
#define IDC_udPowerOffMin 2112
#define IDC_lblPowerOffMin 2113
#define IDC_sePowerOffSec 2114
#define IDC_udPowerOffSec 2115
#define IDC_lblPowerOffSec 2116
#define IDC_lblPowerOn 2120
#define IDC_sePowerOn 2121
#define IDC_udPowerOn 2122
#define IDC_lblPowerOnMin 2123
#define IDC_lblCustomCommand 2130
#define IDC_edCustomCommand 2131
#define IDC_CmdbtnOk 2190
// Esc presses the dialog's cancel button: the dialog manager knows it by this number.
#define IDC_CmdbtnCancel IDCANCEL
