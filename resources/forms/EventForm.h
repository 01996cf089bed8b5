// The event editor: identifiers 2000-2099 (the template's own number included).
#pragma once
// cbCommand, btnOk and btnCancel carry the form's name, since the command editor has its own.
#define IDD_EventForm 2000
#define IDC_lblCapEventType 2001
#define IDC_cbEventType 2002
#define IDC_pnlEventNoParams 2003
#define IDC_cbParam 2004
#define IDC_cbExpr 2005
#define IDC_edValue 2006
#define IDC_lblCapActionType 2010
#define IDC_cbActionType 2011
#define IDC_pnlActionNoParams 2012
#define IDC_lblCapPopup 2013
#define IDC_edPopup 2014
#define IDC_lblCapExec 2015
#define IDC_edExec 2016
#define IDC_btnExec 2017
#define IDC_lblCapCommand 2018
#define IDC_EventcbCommand 2019
#define IDC_lblCapMessage 2020
#define IDC_edMessage 2021
#define IDC_cbEnabled 2030
#define IDC_EventbtnOk 2031
#define IDC_EventbtnCancel 2032
// The items of pmMacro: the value names (tag = index into ParamNames), then the clipboard.
#define IDM_macroValue 2040
#define IDM_miCopy 2050
#define IDM_miCut 2051
#define IDM_miPaste 2052
