// The main window TMainForm: identifiers 1000-1099.
#pragma once
#define IDD_MainForm 100
#define IDC_pcMain 1001
#define IDC_FlowPanel 1002
