// The help window THelpForm: identifiers 2400-2499.
#pragma once
// Panel1 and Panel2 carry the form's name, since the diagram has its own.
#define IDD_HelpForm 2400
#define IDC_HelpPanel1 2401
#define IDC_sbBack 2402
#define IDC_sbForward 2403
#define IDC_sbTop 2404
#define IDC_sbHome 2405
#define IDC_sbStop 2406
#define IDC_HelpPanel2 2407
#define IDC_lblCapURL 2408
#define IDC_edURL 2409
#define IDC_SpeedButton6 2410
#define IDC_wbBrowser 2411
