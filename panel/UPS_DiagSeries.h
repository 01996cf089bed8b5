// The diagram's numbers without the window: which statistics records fall in
// the chosen stretch, how they are averaged into the chart's points, and the
// start day as the date field shows it.  No platform call here.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "DateTime.h"
#include "UPS_Types.h"

constexpr int DiagSeriesCount = 6;
using TSeriesFlags = std::array<bool, DiagSeriesCount>;

// The stretch lengths of cbWidth, in days, by item index.
constexpr std::array<double, 8> DiagWidths{1.0 / 1440, 5.0 / 1440, 30.0 / 1440, 1.0 / 24,
                                           8.0 / 24,   12.0 / 24,  1.0,         10.0};

// The value a series draws, in series order: input and output voltage, input
// and output frequency, load, charge.
double SeriesValue(const TStatusRec& Rec, int Series);

// The records whose time lies in [Start, Start + Width], in file order.
std::vector<TStatRec> RecordsInStretch(const std::vector<TStatRec>& All, TDateTime Start, double Width);

// At most Count points from the kept records, each the average of the
// records that fall to it; a series that is not visible keeps its zeros.
// Points.size() is the number of points (0 when nothing was kept).
struct TDiagPoints {
    std::vector<std::array<double, DiagSeriesCount>> Points;
    std::vector<int> Taken;  // records per point, for the curious
};
TDiagPoints AveragePoints(const std::vector<TStatRec>& Kept, int Count, const TSeriesFlags& Visible);

// The highest value of the visible series; 0 when none is visible or none is
// above 0.
double VisibleTop(const TDiagPoints& Points, const TSeriesFlags& Visible);

// The day as the eight-character date field holds it: the three parts in the
// order of the short date pattern (e.g. "dd.MM.yyyy"), two digits each, the
// year by its last two, joined by the pattern's separator.
std::string FieldDateText(TDateTime Day, std::string_view ShortDatePattern);
