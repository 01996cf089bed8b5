// The statistics diagram: the six recorded values of "Stat.ups" over a
// chosen stretch of time, as up to 100 averaged points, with the range
// picker for the start day.  Its choices live in the section "Diagramm" of
// the settings file.
#pragma once

#include <memory>
#include <string>

#include "base/IniFiles.h"
#include "panel/UPS_Chart.h"
#include "panel/UPS_DiagSeries.h"
#include "panel/UPS_Modal.h"
#include "shared/UPS_Names.h"

class TRangeForm;

// The log page's "Диаграмма..." button: the diagram of DataDir's statistics
// with its choices in Ini, modal over Owner, freed when it closes.
void ShowDiagram(HWND Owner, const std::string& DataDir, TIniFile& Ini);

class TDiagForm : public TModalForm {
public:
    // Made hidden, owned by Owner, centred on the screen, with the settings
    // read (FormCreate).  DataDir ends with its backslash.
    TDiagForm(HWND Owner, std::string DataDir, TIniFile& Ini);
    // Writes the settings back (FormDestroy).
    ~TDiagForm() override;

    TChart cDiag;
    TRangeForm* FRangeForm = nullptr;  // while the range picker is open

    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void btnShowClick(HWND Sender);
    void btnSelectStartPointClick(HWND Sender);
    void FixCombo(HWND Sender);
    // Fills the chart with at most Count points from the records whose time
    // lies in [Start, Start + Width]; a missing, unreadable or rejected file
    // or an empty stretch leaves the chart as it was.
    void BuildDiagram(int Count, const TSeriesFlags& Visible, TDateTime Start, double Width);

    std::string StatFile() const { return FDataDir + StatFileName; }

protected:
    bool WindowMessage(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;

private:
    void Arrange(int ClientWidth, int ClientHeight);
    std::string FDataDir;
    TIniFile& FIni;
};

// The settings section of the diagram.
constexpr char DiagSection[] = "Diagramm";
