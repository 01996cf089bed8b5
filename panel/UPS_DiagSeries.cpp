#include "UPS_DiagSeries.h"

#include <algorithm>
#include <cstdio>

#include "SysUtils.h"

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

std::vector<TStatRec> RecordsInStretch(const std::vector<TStatRec>& All, TDateTime Start, double Width) {
    std::vector<TStatRec> kept;
    const TDateTime end = Start + Width;
    for (const TStatRec& r : All)
        if (Start <= r.FTime && r.FTime <= end) kept.push_back(r);
    return kept;
}

TDiagPoints AveragePoints(const std::vector<TStatRec>& Kept, int Count, const TSeriesFlags& Visible) {
    TDiagPoints result;
    const std::size_t n = Kept.size();
    if (n == 0 || Count <= 0) return result;
    const std::size_t p = std::min(n, static_cast<std::size_t>(Count));
    const double ratio = static_cast<double>(n) / static_cast<double>(p);
    result.Points.assign(p, {});
    std::size_t c = 0;
    for (std::size_t i = 1; c < n; ++i) {
        // A point takes at least one record and ends at the first record that
        // brings the used count to i * ratio, or at the last one.
        std::array<double, DiagSeriesCount> sums{};
        int m = 0;
        do {
            const TStatRec& r = Kept[c];
            for (int s = 0; s < DiagSeriesCount; ++s) sums[s] += SeriesValue(r.FStatus, s);
            ++c;
            ++m;
        } while (static_cast<double>(c) / static_cast<double>(i) < ratio && c < n);
        auto& point = result.Points.at(i - 1);
        for (int s = 0; s < DiagSeriesCount; ++s)
            if (Visible[s]) point[s] = sums[s] / m;
        result.Taken.push_back(m);
    }
    return result;
}

double VisibleTop(const TDiagPoints& Points, const TSeriesFlags& Visible) {
    double top = 0;
    for (const auto& point : Points.Points)
        for (int s = 0; s < DiagSeriesCount; ++s)
            if (Visible[s]) top = std::max(top, point[s]);
    return top;
}

std::string FieldDateText(TDateTime Day, std::string_view ShortDatePattern) {
    const TDateTimeFields f = DecodeDateTime(Day);
    std::string out;
    char separator = '.';
    bool haveSeparator = false;
    char last = 0;
    char quote = 0;
    for (char ch : ShortDatePattern) {
        if (quote) {
            if (ch == quote) quote = 0;
            continue;
        }
        if (ch == '\'' || ch == '"') {
            quote = ch;
            continue;
        }
        const char k = static_cast<char>(ch | 0x20);
        if (k == 'd' || k == 'm' || k == 'y') {
            if (k == last) continue;
            last = k;
            const int v = k == 'd' ? f.Day : k == 'm' ? f.Month : f.Year % 100;
            if (!out.empty()) out += separator;
            char two[3];
            std::snprintf(two, sizeof two, "%02d", v);
            out += two;
        } else if (!haveSeparator && ch != ' ' && !((k >= 'a' && k <= 'z'))) {
            // The first separator of the pattern joins all three parts.
            separator = ch;
            haveSeparator = true;
        }
    }
    return out;
}
