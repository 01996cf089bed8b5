// The range picker of the diagram: shows which days the statistics file
// covers and lets the user pick the start day on a track bar.
#pragma once

#include <string>

#include "base/DateTime.h"
#include "panel/UPS_Modal.h"

class TRangeForm : public TModalForm {
public:
    // Made hidden, owned by Owner, centred on the screen; StatFile is the
    // statistics file it reads when shown.
    TRangeForm(HWND Owner, std::string StatFile);

    TDateTime FFirstDate = 0;  // time of the file's first record
    TDateTime FLastDate = 0;   // time of its last whole record
    TDateTime FSelected = 0;   // the chosen day (midnight); 0 = none

    void FormCreate(TObject* Sender);
    // Reads the file's first and last times and sets the track bar; closes
    // the picker with cancel when the file has no usable records.
    void FormShow(TObject* Sender);
    void tbRangeChange(TObject* Sender);

    int Position() const;
    int Minimum() const;
    int Maximum() const;

protected:
    void DoShow() override { FormShow(this); }
    bool WindowMessage(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;

private:
    void btnOkClick(HWND Sender);
    void btnCancelClick(HWND Sender);
    std::string FStatFile;
};
