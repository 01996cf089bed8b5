// Page "Протокол" of the main window: identifiers 1400-1499.
#pragma once
#define IDD_tsLog 104
#define IDC_gbLog 1401
#define IDC_lvLog 1402
#define IDC_lblCapFilter 1403
#define IDC_cbFilter 1404
#define IDC_btnClearLog 1405
#define IDC_btnDiag 1406
