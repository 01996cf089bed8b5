// Page "События" of the main window: identifiers 1300-1399.
#pragma once
#define IDD_tsEvents 103
#define IDC_lvEvents 1301
#define IDC_btnTest 1302
