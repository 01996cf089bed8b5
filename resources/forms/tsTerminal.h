// Page "Терминал" of the main window: identifiers 1500-1599.
#pragma once
#define IDD_tsTerminal 105
#define IDC_reTerminal 1501
#define IDC_gbTerminal 1502
