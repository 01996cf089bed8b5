// Page "О программе" of the main window: identifiers 1700-1799.
#pragma once
#define IDD_tsAbout 107
#define IDC_Panel25 1701
#define IDC_lblCalAppName 1702
#define IDC_lblCalAppVer 1703
#define IDC_lblCapAuthor 1704
#define IDC_lblCapHomeDesc 1705
#define IDC_lblCalHomePage 1706
