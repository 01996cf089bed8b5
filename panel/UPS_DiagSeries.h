// The diagram's numbers without the window: which statistics records fall in
// the chosen stretch, how they are averaged into the chart's points, and the
// start day as the date field shows it.  No platform call here.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/DateTime.h"
#include "shared/UPS_Types.h"

constexpr int DiagSeriesCount = 6;
using TSeriesFlags = std::array<bool, DiagSeriesCount>;

// The stretch lengths of cbWidth, in days, by item index.
constexpr std::array<double, 8> DiagWidths{1.0 / 1440, 5.0 / 1440, 30.0 / 1440, 1.0 / 24,
                                           8.0 / 24,   12.0 / 24,  1.0,         10.0};

// The value a series draws, in series order: input and output voltage, input
// and output frequency, load, charge.
double SeriesValue(const TStatusRec& Rec, int Series);

// Whether a record made at Time lies in the stretch [Start, Start + Width].
inline bool InStretch(TDateTime Time, TDateTime Start, double Width) { return Start <= Time && Time <= Start + Width; }

// At most Count points from the records of the stretch, each the average of
// the records that fall to it; a series that is not visible keeps its zeros.
// Points.size() is the number of points (0 when there was no record).
struct TDiagPoints {
    std::vector<std::array<double, DiagSeriesCount>> Points;
    std::vector<int> Taken;  // records per point, for the curious
};

// Forms the points while the stretch's records come one by one in file
// order, so that only the points are held however long the stretch is.
// The number of records must be known beforehand: it fixes how many each
// point takes (point i ends at the record that brings the count used to
// i * Records / points, so the points split the records as evenly as whole
// records allow).  Records beyond that number are ignored.
//
// A value that is no finite number (a damaged record) is left out of its
// point's average, which divides by the values that are; a point without
// any keeps 0.  One such value must not flatten the whole diagram.
class TDiagAverager {
public:
    TDiagAverager(std::size_t Records, int Count, const TSeriesFlags& Visible);
    void Add(const TStatusRec& Rec);
    const TDiagPoints& Result() const { return FResult; }

private:
    std::size_t FRecords, FUsed = 0, FPoint = 0;
    double FRatio = 1;
    TSeriesFlags FVisible;
    std::array<double, DiagSeriesCount> FSums{};
    std::array<int, DiagSeriesCount> FFinite{};
    int FTaken = 0;
    TDiagPoints FResult;
};

// The same for records at hand.
TDiagPoints AveragePoints(const std::vector<TStatRec>& Kept, int Count, const TSeriesFlags& Visible);

// The highest value of the visible series; 0 when none is visible or none is
// above 0.  Values that are no finite number do not count.
double VisibleTop(const TDiagPoints& Points, const TSeriesFlags& Visible);

// The day as the eight-character date field holds it: the three parts in the
// order of the short date pattern (e.g. "dd.MM.yyyy"), two digits each, the
// year by its last two, joined by the pattern's separator.
std::string FieldDateText(TDateTime Day, std::string_view ShortDatePattern);
