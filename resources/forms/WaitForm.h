// The wait window TWaitForm: identifiers 1800-1899.
#pragma once
#define IDD_WaitForm 110
#define IDC_pnlText 1801
