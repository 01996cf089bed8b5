// Page "Настройка" of the main window: identifiers 1600-1699.
#pragma once
#define IDD_tsOptions 106
#define IDC_seInterval 1601
#define IDC_seFastInterval 1602
#define IDC_seFlushInterval 1603
#define IDC_seTimeout 1604
#define IDC_cbAutorun 1610
