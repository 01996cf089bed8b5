// Page "Состояние" of the main window: identifiers 1100-1199.
#pragma once
#define IDD_tsStatus 101
#define IDC_ggLoad 1101
#define IDC_ggBatt 1102
#define IDC_pnlBattTime 1103
#define IDC_lblCapBattTime 1104
#define IDC_pnlACFail 1105
#define IDC_pnlBattLow 1106
#define IDC_pnlBoost 1107
#define IDC_pnlBack 1108
#define IDC_pnlFail 1109
#define IDC_pnlAVR 1110
#define IDC_pnlOverload 1111
#define IDC_pnlBedBatt 1112
#define IDC_lblCapInpVolt 1113
#define IDC_lblCapOutVolt 1114
#define IDC_lblCapInFreq 1115
#define IDC_lblCapOutFreq 1116
#define IDC_lblCapLoad 1117
#define IDC_lblCapBatt 1118
#define IDC_gbStatus 1119
#define IDC_pnlInpVoltHolder 1120
#define IDC_pnlOutVoltHolder 1121
#define IDC_pnlInFreqHolder 1122
#define IDC_pnlOutFreqHolder 1123
