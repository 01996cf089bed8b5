// Page "Дополнительно" of the main window: identifiers 1200-1299.
#pragma once
#define IDD_tsAdditional 102
#define IDC_pnlTest 1201
#define IDC_pnlOffCountdown 1202
#define IDC_pnlSchedule 1203
#define IDC_pnlShutdownDisplay 1204
#define IDC_pnlGreenOff 1205
#define IDC_pnlBeepOff 1206
#define IDC_lblCapVendor 1210
#define IDC_lblCapDescription 1211
#define IDC_lblCapSerial 1212
#define IDC_lblCapType 1213
#define IDC_lblCapVoltage 1214
#define IDC_lblCapVersion 1215
#define IDC_lblCapFrequency 1216
#define IDC_lblCapPower 1217
#define IDC_pnlVendor 1220
#define IDC_pnlDescription 1221
#define IDC_pnlSerial 1222
#define IDC_pnlType 1223
#define IDC_pnlVoltage 1224
#define IDC_pnlVersion 1225
#define IDC_pnlFrequency 1226
#define IDC_pnlPower 1227
#define IDC_lvCommands 1240
#define IDC_btnExecuteCommand 1241
