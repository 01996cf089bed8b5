// The range picker TRangeForm: identifiers 2300-2399.
#pragma once
#define IDD_RangeForm 2300
#define IDC_tbRange 2301
#define IDC_lblStartDate 2302
#define IDC_lblDate 2303
#define IDC_lblEndDate 2304
