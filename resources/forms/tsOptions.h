// Page "Настройка" of the main window: identifiers 1600-1699.
#pragma once
#define IDD_tsOptions 106
#define IDC_seInterval 1601
#define IDC_seFastInterval 1602
#define IDC_seFlushInterval 1603
#define IDC_seTimeout 1604
#define IDC_seIntervalUpDown 1605
#define IDC_seFastIntervalUpDown 1606
#define IDC_seFlushIntervalUpDown 1607
#define IDC_seTimeoutUpDown 1608
#define IDC_cbAutorun 1610
#define IDC_gbMonitorOptions 1611
#define IDC_gbExOptions 1612
#define IDC_lblCapInterval 1613
#define IDC_lblCapFastInterval 1614
#define IDC_lblCapFlushInterval 1615
#define IDC_lblCapTimeout 1616
#define IDC_lblCapDevice 1617
#define IDC_lblUnitInterval 1618
#define IDC_lblUnitFastInterval 1619
#define IDC_lblUnitFlushInterval 1620
#define IDC_lblUnitTimeout 1621
#define IDC_cbDevice 1622
#define IDC_btnRefreshDevices 1623
#define IDC_btnApply 1624
