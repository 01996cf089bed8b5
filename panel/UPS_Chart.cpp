/*
 * Draws a line chart of series against their point numbers in a child window. The class uses
 * DefWindowProcW; CreateWnd then stores the chart in GWLP_USERDATA and switches the window to
 * TChart::WndProc, which paints through an off-screen bitmap with PaintTo. PaintTo sizes the plot
 * from the text, picks tick steps with AxisStep, and draws the grid, labels and axes, then the
 * series clipped to the plot. SetBounds and Invalidate only ask for a repaint.
 */
#include "panel/UPS_Chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/Graphics.h"
#include "base/Handles.h"
#include "base/SysUtils.h"

namespace {

constexpr wchar_t ChartClass[] = L"TChart";
constexpr TColor clAppWorkSpace = clSystemColor | COLOR_APPWORKSPACE;
constexpr TColor clGridLine = 0x808080;

void RegisterChartClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    const HINSTANCE inst = GetModuleHandleW(nullptr);
    // Registered once per module; later charts find the class and reuse it.
    if (GetClassInfoExW(inst, ChartClass, &wc)) return;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = ChartClass;
    if (!RegisterClassExW(&wc)) throw Exception("The chart's window class cannot be registered");
}

std::string Number(double V, double Step) {
    char buf[32];
    // As many decimals as the step needs.
    int decimals = 0;
    // Scales the step until it is whole, at most six times: 0.25 gives 2.5, then 25, so two
    // decimals; a whole step gives none.
    for (double s = Step; decimals < 6 && std::fabs(s - std::round(s)) > 1e-9; s *= 10) ++decimals;
    std::snprintf(buf, sizeof buf, "%.*f", decimals, V);
    return buf;
}

}  // namespace

double TChartSeries::MaxYValue() const {
    if (FY.empty()) return 0;
    return *std::max_element(FY.begin(), FY.end());
}

double AxisStep(double Minimum, double Maximum, int Pixels, int MinGap, double MinStep) {
    const double range = Maximum - Minimum;
    // A range that is empty, reversed or NaN, or no pixels, gives the larger of MinStep and 1.
    if (!(range > 0) || Pixels <= 0) return std::max(MinStep, 1.0);
    // wanted is the value that MinGap pixels stand for; the result is the first of 1, 2 and 5
    // times a power of ten at or above both it and MinStep. Range 300 on 200 pixels with a gap of
    // 32: wanted 48, power 10, step 50.
    const double wanted = range * std::max(MinGap, 1) / Pixels;
    double power = std::pow(10.0, std::floor(std::log10(wanted)));
    for (;; power *= 10)
        for (double m : {1.0, 2.0, 5.0})
            if (m * power >= wanted && m * power >= MinStep) return m * power;
}

TChart::TChart() {
    LeftAxis = {0, 300};
    BottomAxis = {0, 99};
}

TChart::~TChart() {
    if (FHandle) {
        // Cleared first, so messages sent during destruction find no chart.
        SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
        DestroyWindow(FHandle);
    }
}

void TChart::CreateWnd(HWND Parent, const RECT& Bounds) {
    RegisterChartClass();
    FHandle = CreateWindowExW(0, ChartClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, Bounds.left, Bounds.top,
                              Bounds.right - Bounds.left, Bounds.bottom - Bounds.top, Parent, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (!FHandle) throw Exception("The chart's window cannot be created");
    // Stored before the procedure is switched, so TChart::WndProc never runs without it; until
    // then DefWindowProcW answers, WM_CREATE included.
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TChart::WndProc));
}

void TChart::SetBounds(const RECT& Bounds) {
    if (FHandle)
        SetWindowPos(FHandle, nullptr, Bounds.left, Bounds.top, Bounds.right - Bounds.left, Bounds.bottom - Bounds.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    Invalidate();
}

void TChart::Invalidate() {
    if (FHandle) InvalidateRect(FHandle, nullptr, FALSE);
}

LRESULT CALLBACK TChart::WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    auto* chart = reinterpret_cast<TChart*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
    switch (Msg) {
    // Not erased: PaintTo fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        const TPaintDC paint(Wnd);
        HDC dc = paint.Get();
        RECT r;
        GetClientRect(Wnd, &r);
        if (chart && r.right > 0 && r.bottom > 0) {
            // Through a bitmap, so that a redraw does not flicker.
            // The context goes first, so that the bitmap is no longer selected
            // into one when it goes.
            const TBitmapHandle bmp(CreateCompatibleBitmap(dc, r.right, r.bottom));
            const TMemoryDC mem(CreateCompatibleDC(dc));
            const TSelection picture(mem.Get(), bmp.Get());
            chart->PaintTo(mem.Get(), r);
            BitBlt(dc, 0, 0, r.right, r.bottom, mem.Get(), 0, 0, SRCCOPY);
        }
        return 0;
    }
    default: return DefWindowProcW(Wnd, Msg, WParam, LParam);
    }
}

void TChart::PaintTo(HDC DC, const RECT& Rect) const {
    TCanvas c;
    c.SetHandle(DC);
    // The whole rectangle takes the workspace colour first; the plot's white wall goes over it.
    c.Brush().SetColor(clAppWorkSpace);
    c.FillRect(Rect);
    const int width = Rect.right - Rect.left, height = Rect.bottom - Rect.top;
    const int textH = c.TextHeight("0");
    // Margins of 1 percent; room for the left axis's labels and the bottom's.
    const double lmin = LeftAxis.Minimum, lmax = LeftAxis.Maximum;
    const double bmin = BottomAxis.Minimum, bmax = BottomAxis.Maximum;
    const int mx = std::max(1, width / 100), my = std::max(1, height / 100);
    // Half a text height above, so the top label centred on its line fits; below, room for the
    // bottom labels and 6 pixels of tick and gap.
    const int plotTop = Rect.top + my + textH / 2;
    const int plotBottom = Rect.bottom - my - textH - 6;
    // At least two text heights between value labels.
    const double lstep = AxisStep(lmin, lmax, plotBottom - plotTop, textH * 2, 0);
    int labelW = 0;
    // Every value label is measured to size the left margin.
    if (lmax > lmin)
        for (double v = std::ceil(lmin / lstep) * lstep; v <= lmax + lstep * 1e-9; v += lstep)
            labelW = std::max(labelW, c.TextWidth(Number(v, lstep)));
    const int plotLeft = Rect.left + mx + labelW + 6;
    // Half the width of the bmax label stays right of the plot, so a label centred on the last
    // tick fits.
    const int plotRight = Rect.right - mx - c.TextWidth(Number(bmax, 1)) / 2 - 1;
    // Under 4 pixels either way there is no plot.
    if (plotRight - plotLeft < 4 || plotBottom - plotTop < 4) {
        c.SetHandle(nullptr);
        return;
    }
    // One pixel wider and taller, since FillRect leaves out the right and bottom edges, so the
    // plotRight column and plotBottom row are white too.
    const RECT wall{plotLeft, plotTop, plotRight + 1, plotBottom + 1};
    c.Brush().SetColor(clWhite);
    c.FillRect(wall);

    auto px = [&](double x) {
        // bmin maps to plotLeft and bmax to plotRight, rounded; an empty range gives plotLeft.
        if (!(bmax > bmin)) return plotLeft;
        return plotLeft + static_cast<int>(std::lround((x - bmin) / (bmax - bmin) * (plotRight - plotLeft)));
    };
    auto py = [&](double y) {
        if (!(lmax > lmin)) return plotBottom;
        // Held to -1..2, so values far off the scale still give small pixel numbers and their
        // lines just run past the clip. With 0..300 and a plot from 10 to 210, 150 lands at 110.
        const double f = std::clamp((y - lmin) / (lmax - lmin), -1.0, 2.0);
        return plotBottom - static_cast<int>(std::lround(f * (plotBottom - plotTop)));
    };

    c.Brush().SetStyle(bsClear);
    c.Font().SetColor(clBlack);
    // Value axis: grid lines and labels.
    if (lmax > lmin)
        for (double v = std::ceil(lmin / lstep) * lstep; v <= lmax + lstep * 1e-9; v += lstep) {
            // From the first multiple of lstep at or above lmin; the small allowance keeps the top
            // line that summed steps pass by rounding. 0..300 by 50 gives seven lines.
            const int y = py(v);
            c.Pen().SetColor(clGridLine);
            c.MoveTo(plotLeft, y);
            c.LineTo(plotRight, y);
            c.Pen().SetColor(clBlack);
            c.MoveTo(plotLeft - 4, y);
            c.LineTo(plotLeft, y);
            const std::string s = Number(v, lstep);
            c.TextOut(plotLeft - 6 - c.TextWidth(s), y - textH / 2, s);
        }
    // Point-number axis.
    const double bstep = AxisStep(bmin, bmax, plotRight - plotLeft, c.TextWidth(Number(bmax, 1)) + 12, 1);
    if (bmax >= bmin)
        for (double v = std::ceil(bmin / bstep) * bstep; v <= bmax + 1e-9; v += bstep) {
            const int x = px(v);
            c.Pen().SetColor(clGridLine);
            c.MoveTo(x, plotTop);
            c.LineTo(x, plotBottom);
            c.Pen().SetColor(clBlack);
            c.MoveTo(x, plotBottom);
            c.LineTo(x, plotBottom + 4);
            // A step of 1 means no decimals.
            const std::string s = Number(v, 1);
            c.TextOut(x - c.TextWidth(s) / 2, plotBottom + 5, s);
        }
    // Axes over the grid, the bottom one through plotRight, since LineTo leaves out its end point.
    c.Pen().SetColor(clBlack);
    c.MoveTo(plotLeft, plotTop);
    c.LineTo(plotLeft, plotBottom);
    c.LineTo(plotRight + 1, plotBottom);

    // The series, clipped to the wall (the canvas gives the context's clip
    // back when it lets go).
    IntersectClipRect(DC, wall.left, wall.top, wall.right, wall.bottom);
    // Point i is drawn at px(i), so BottomAxis counts points from 0.
    for (const TChartSeries& s : Series) {
        if (s.Count() == 0) continue;
        c.Pen().SetColor(static_cast<TColor>(s.Color()));
        c.MoveTo(px(0), py(s.YValue(0)));
        // A single point becomes a one-pixel line.
        if (s.Count() == 1) c.LineTo(px(0) + 1, py(s.YValue(0)));
        for (int i = 1; i < s.Count(); ++i) c.LineTo(px(i), py(s.YValue(i)));
    }
    c.SetHandle(nullptr);
}
