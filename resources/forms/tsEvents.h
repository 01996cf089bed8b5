// Page "События" of the main window: identifiers 1300-1399.
#pragma once
#define IDD_tsEvents 103
#define IDC_lvEvents 1301
#define IDC_btnTest 1302
#define IDC_gbEvents 1303
#define IDC_btnUp 1304
#define IDC_btnDown 1305
#define IDC_btnNewEvent 1306
#define IDC_btnDelEvent 1307
#define IDC_btnEditEvent 1308
