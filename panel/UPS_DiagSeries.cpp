#include "panel/UPS_DiagSeries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/SysUtils.h"

double SeriesValue(const TStatusRec& Rec, int Series) {
    switch (Series) {
    case 0: return Rec.FInpVoltage;
    case 1: return Rec.FOutVoltage;
    case 2: return Rec.FInFrequency;
    case 3: return Rec.FOutFrequency;
    case 4: return Rec.FLoad;
    case 5: return Rec.FCharge;
    default: throw ERangeError();
    }
}

TDiagAverager::TDiagAverager(std::size_t Records, int Count, const TSeriesFlags& Visible)
    : FRecords(Count > 0 ? Records : 0), FVisible(Visible) {
    if (FRecords == 0) return;
    const std::size_t p = std::min(FRecords, static_cast<std::size_t>(Count));
    FRatio = static_cast<double>(FRecords) / static_cast<double>(p);
    // Every point is there from the start, at 0, as the chart's series are.
    FResult.Points.assign(p, {});
    FResult.Taken.reserve(p);
}

void TDiagAverager::Add(const TStatusRec& Rec) {
    if (FUsed >= FRecords) return;
    for (int s = 0; s < DiagSeriesCount; ++s) {
        const double v = SeriesValue(Rec, s);
        if (!std::isfinite(v)) continue;
        FSums[s] += v;
        ++FFinite[s];
    }
    ++FUsed;
    ++FTaken;
    // A point takes at least one record and ends at the first record that
    // brings the used count to (its number) * ratio, or at the last one.
    const double number = static_cast<double>(FPoint + 1);
    if (static_cast<double>(FUsed) / number < FRatio && FUsed < FRecords) return;
    auto& point = FResult.Points.at(FPoint);
    for (int s = 0; s < DiagSeriesCount; ++s)
        if (FVisible[s] && FFinite[s]) point[s] = FSums[s] / FFinite[s];
    FResult.Taken.push_back(FTaken);
    FSums = {};
    FFinite = {};
    FTaken = 0;
    ++FPoint;
}

TDiagPoints AveragePoints(const std::vector<TStatRec>& Kept, int Count, const TSeriesFlags& Visible) {
    TDiagAverager points(Kept.size(), Count, Visible);
    for (const TStatRec& r : Kept) points.Add(r.FStatus);
    return points.Result();
}

double VisibleTop(const TDiagPoints& Points, const TSeriesFlags& Visible) {
    double top = 0;
    for (const auto& point : Points.Points)
        for (int s = 0; s < DiagSeriesCount; ++s)
            if (Visible[s] && std::isfinite(point[s])) top = std::max(top, point[s]);
    return top;
}

std::string FieldDateText(TDateTime Day, std::string_view ShortDatePattern) {
    const TDateTimeFields f = DecodeDateTime(Day);
    const TDatePattern pattern = ScanDatePattern(ShortDatePattern);
    // The first separator of the pattern joins all the parts.
    const char separator = pattern.Separator ? pattern.Separator : '.';
    std::string out;
    for (char k : pattern.Fields) {
        const int v = k == 'd' ? f.Day : k == 'm' ? f.Month : f.Year % 100;
        if (!out.empty()) out += separator;
        char two[3];
        std::snprintf(two, sizeof two, "%02d", v);
        out += two;
    }
    return out;
}
