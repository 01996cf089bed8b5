// The statistics diagram TDiagForm: identifiers 2200-2299.
#pragma once
// Panel1 and Panel2 carry the form's name, since the help window has its own.
#define IDD_DiagForm 2200
#define IDC_DiagPanel2 2201
#define IDC_DiagPanel1 2202
#define IDC_gbParameters 2203
#define IDC_lblCapStartPoint 2204
#define IDC_meStartPoint 2205
#define IDC_btnSelectStartPoint 2206
#define IDC_meStartTime 2207
#define IDC_lblCapWidth 2208
#define IDC_cbWidth 2209
#define IDC_btnShow 2210
#define IDC_cbInpVoltage 2211
#define IDC_cbOutVoltage 2212
#define IDC_cbInFrequency 2213
#define IDC_cbOutFrequency 2214
#define IDC_cbLoad 2215
#define IDC_cbCharge 2216
