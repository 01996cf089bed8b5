#include "panel/UPS_Range.h"

#include <cmath>
#include <limits>

#include "base/DateText.h"
#include "base/Handles.h"
#include "resources/RavekForms.h"
#include "shared/UPS_Files.h"
#include "shared/UPS_Types.h"

TRangeForm::TRangeForm(HWND Owner, std::string StatFile) : TModalForm(IDD_RangeForm), FStatFile(std::move(StatFile)) {
    Create(Owner);
    HookMessages();
    CenterOnScreen();
    SetItemFontColor(IDC_lblDate, clRed);
    OnCommand(IDOK, BN_CLICKED, &TRangeForm::btnOkClick);
    OnCommand(IDCANCEL, BN_CLICKED, &TRangeForm::btnCancelClick);
    SendItem(IDC_tbRange, TBM_SETRANGE, FALSE, MAKELPARAM(0, 1));
    RunGuarded([this] { FormCreate(this); });
}

void TRangeForm::FormCreate(TObject*) { FSelected = 0; }

namespace {

// A time that the track bar can hold as a whole day.
bool UsableDay(TDateTime T) {
    return std::isfinite(T) && T > -693594.0 && T < 2958466.0;  // years 1 to 9999
}

}  // namespace

void TRangeForm::FormShow(TObject*) {
    TFileHandle file(OpenDataFile(FStatFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    if (!file.Valid()) {
        FormMessageBox(Handle(), "Не удалось открыть файл статистики!", "Ошибка", MB_OK | MB_ICONERROR);
        SetModalResult(mrCancel);
        return;
    }
    const HANDLE f = file.Get();
    TStatRec first{}, last{};
    bool usable = ReadFileHeader(f, fkStat) && ReadRecord(f, &first, sizeof first);
    if (usable) {
        // The last whole record: a damaged tail shorter than a record is no
        // record, and a time made of two records' bytes is no time.
        LARGE_INTEGER size{};
        usable = GetFileSizeEx(f, &size) != 0;
        const long long records =
            usable ? (size.QuadPart - static_cast<long long>(FileHeaderSize)) / static_cast<long long>(sizeof(TStatRec))
                   : 0;
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<long long>(FileHeaderSize) + (records - 1) * static_cast<long long>(sizeof(TStatRec));
        usable =
            usable && records >= 1 && SetFilePointerEx(f, at, nullptr, FILE_BEGIN) && ReadRecord(f, &last, sizeof last);
    }
    file.Reset();
    if (!usable || !UsableDay(first.FTime) || !UsableDay(last.FTime) || first.FTime > last.FTime) {
        SetModalResult(mrCancel);
        return;
    }
    FFirstDate = first.FTime;
    FLastDate = last.FTime;
    const int firstDay = static_cast<int>(std::trunc(FFirstDate));
    const int lastDay = static_cast<int>(std::trunc(FLastDate));
    const bool inside = FFirstDate <= FSelected && FSelected <= FLastDate;
    SendItem(IDC_tbRange, TBM_SETRANGEMAX, FALSE, lastDay);
    SendItem(IDC_tbRange, TBM_SETRANGEMIN, FALSE, firstDay);
    SendItem(IDC_tbRange, TBM_SETPOS, TRUE, inside ? static_cast<int>(std::trunc(FSelected)) : firstDay);
    SetItemText(IDC_lblStartDate, DateToStr(FFirstDate));
    SetItemText(IDC_lblEndDate, DateToStr(FLastDate));
    tbRangeChange(this);
}

void TRangeForm::tbRangeChange(TObject*) {
    FSelected = Position();
    SetItemText(IDC_lblDate, DateToStr(FSelected));
}

int TRangeForm::Position() const { return static_cast<int>(SendItem(IDC_tbRange, TBM_GETPOS)); }
int TRangeForm::Minimum() const { return static_cast<int>(SendItem(IDC_tbRange, TBM_GETRANGEMIN)); }
int TRangeForm::Maximum() const { return static_cast<int>(SendItem(IDC_tbRange, TBM_GETRANGEMAX)); }

bool TRangeForm::WindowMessage(UINT Msg, WPARAM, LPARAM LParam, LRESULT&) {
    if (Msg == WM_HSCROLL && reinterpret_cast<HWND>(LParam) == Item(IDC_tbRange)) tbRangeChange(this);
    return false;
}

void TRangeForm::btnOkClick(HWND) { SetModalResult(mrOk); }

void TRangeForm::btnCancelClick(HWND) { SetModalResult(mrCancel); }
