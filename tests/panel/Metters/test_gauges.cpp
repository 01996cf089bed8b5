// The painted gauges: defaults, which property changes are taken and repaint,
// and what a painted gauge shows, probed on pixels of a memory bitmap.
// Pictures of the gauges are left in the working folder for a look by eye.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "panel/Metters.h"
#include "panel/MettersLayout.h"

namespace {

// ---------------------------------------------------------------------------
// 32 bits a pixel, top row first.
BITMAPINFOHEADER TopDown32(int w, int h) {
    BITMAPINFOHEADER ih{};
    ih.biSize = sizeof ih;
    ih.biWidth = w;
    ih.biHeight = -h;
    ih.biPlanes = 1;
    ih.biBitCount = 32;
    ih.biCompression = BI_RGB;
    return ih;
}

// A memory bitmap to paint on and read back.
class TBitmap32 {
public:
    TBitmap32(int w, int h, COLORREF fill = RGB(255, 0, 255)) : W(w), H(h) {
        BITMAPINFO bi{};
        bi.bmiHeader = TopDown32(w, h);
        DC = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        Bmp = CreateDIBSection(DC, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        Bits = static_cast<uint32_t*>(bits);
        Old = SelectObject(DC, Bmp);
        HBRUSH b = CreateSolidBrush(fill);
        RECT r{0, 0, w, h};
        FillRect(DC, &r, b);
        DeleteObject(b);
    }
    ~TBitmap32() {
        SelectObject(DC, Old);
        DeleteObject(Bmp);
        DeleteDC(DC);
    }
    COLORREF At(int x, int y) const {
        GdiFlush();
        const uint32_t p = Bits[y * W + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // True when some pixel within Radius of (x, y) satisfies the test.
    bool Near(int x, int y, const std::function<bool(COLORREF)>& test, int radius = 1) const {
        return Any({x - radius, y - radius, x + radius + 1, y + radius + 1}, test);
    }
    // What a window shows at (x, y) of its client area.
    void CopyFrom(HWND wnd, int x, int y) {
        HDC dc = GetDC(wnd);
        BitBlt(DC, 0, 0, W, H, dc, x, y, SRCCOPY);
        ReleaseDC(wnd, dc);
    }
    bool Any(RECT r, const std::function<bool(COLORREF)>& test) const {
        for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, H); ++y)
            for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, W); ++x)
                if (test(At(x, y))) return true;
        return false;
    }
    void SaveBmp(const std::string& path) const {
        GdiFlush();
        BITMAPFILEHEADER fh{};
        const BITMAPINFOHEADER ih = TopDown32(W, H);
        const DWORD size = static_cast<DWORD>(W) * H * 4;
        fh.bfType = 0x4D42;
        fh.bfOffBits = sizeof fh + sizeof ih;
        fh.bfSize = fh.bfOffBits + size;
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(&fh), sizeof fh);
        f.write(reinterpret_cast<const char*>(&ih), sizeof ih);
        f.write(reinterpret_cast<const char*>(Bits), size);
    }

    const int W, H;
    HDC DC;

private:
    HBITMAP Bmp;
    HGDIOBJ Old;
    uint32_t* Bits;
};

std::function<bool(COLORREF)> Is(COLORREF c) {
    return [c](COLORREF p) { return p == c; };
}
// Text may be smoothed: judged by the dominant channel.
bool Reddish(COLORREF p) { return GetRValue(p) > GetGValue(p) + 80 && GetRValue(p) > GetBValue(p) + 80; }
bool Greenish(COLORREF p) { return GetGValue(p) > GetRValue(p) + 80 && GetGValue(p) > GetBValue(p) + 80; }
bool Bluish(COLORREF p) { return GetBValue(p) > GetRValue(p) + 80 && GetBValue(p) > GetGValue(p) + 80; }
bool Dark(COLORREF p) { return GetRValue(p) + GetGValue(p) + GetBValue(p) < 200; }

const COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255), kSilver = RGB(192, 192, 192);
COLORREF Inactive() { return GetSysColor(COLOR_INACTIVECAPTION); }

// A gauge that counts its paints.
template <class G> struct Counting : G {
    int Paints = 0;
    void Paint() override {
        ++Paints;
        G::Paint();
    }
};

// A top-level window as the gauges' parent, hidden unless asked.  Shown, it is
// never activated: the display's window manager then leaves it alone, and
// hiding it does not wait for one.
struct Parent {
    HWND Wnd;
    explicit Parent(bool shown = false, int w = 300, int h = 200) {
        Wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, w, h, nullptr, nullptr, GetModuleHandleW(nullptr),
                              nullptr);
        if (shown) ShowWindow(Wnd, SW_SHOWNOACTIVATE);
    }
    ~Parent() {
        if (IsWindow(Wnd)) DestroyWindow(Wnd);
    }
};

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// ---------------------------------------------------------------------------

TEST(Gauges, Defaults) {
    TArcMetter a;
    TRezMetter r;
    const struct {
        TAnalogMetter* g;
        double min, max, value;
        const char* type;
        int w;
    } cases[] = {
        {&a, 0, 100, 0, "M", 100},
        {&r, 45, 55, 50, "Hz", 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        TAnalogMetter& g = *c.g;
        EXPECT_EQ(g.Min(), c.min);
        EXPECT_EQ(g.Max(), c.max);
        EXPECT_EQ(g.Value(), c.value);
        EXPECT_EQ(g.MetterType(), c.type);
        EXPECT_EQ(g.SubType(), "x1");
        EXPECT_EQ(g.LabelsCount(), 10);
        EXPECT_EQ(g.LabelsFormat(), "0");
        EXPECT_EQ(g.ValueFormat(), "0.0");
        EXPECT_EQ(g.ScaleColor(), 0);
        EXPECT_EQ(g.BackColor(), 16777215);
        EXPECT_EQ(g.LabelColor(), 16711680);
        EXPECT_EQ(g.ValueColor(), 255);
        EXPECT_EQ(g.Width(), c.w);
        EXPECT_EQ(g.Height(), 50);
        EXPECT_TRUE(g.Enabled());
        EXPECT_EQ(g.Font()->Name(), "Arial");
        EXPECT_EQ(g.Font()->Size(), 6);
        EXPECT_EQ(g.Font(), &g.Canvas()->Font());
        EXPECT_EQ(g.Parent(), nullptr);
    }
    EXPECT_EQ(a.PointerColor(), 0);
    EXPECT_EQ(r.BarColor(), 12632256);
}

// Each row: a change, whether it is taken, and what must hold afterwards.
// A taken change paints exactly once, a refused one not at all.
template <class G> struct Row {
    const char* what;
    std::function<void(G&)> change;
    bool taken;
    std::function<bool(G&)> after;
};

template <class G> void RunRows(const std::vector<Row<G>>& rows) {
    Parent parent;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Counting<G> g;
        g.SetParent(parent.Wnd);
        g.Paints = 0;
        row.change(g);
        EXPECT_EQ(g.Paints, row.taken ? 1 : 0);
        if (row.after) {
            EXPECT_TRUE(row.after(g));
        }
    }
}

TEST(Gauges, ChangesTakenAndRefused) {
    using A = TArcMetter;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    RunRows<A>({
        {"Min at Max", [](A& g) { g.SetMin(100); }, false, [](A& g) { return g.Min() == 0; }},
        {"Min above Max", [](A& g) { g.SetMin(150); }, false, [](A& g) { return g.Min() == 0; }},
        {"Min unchanged", [](A& g) { g.SetMin(0); }, false, nullptr},
        {"Min NaN", [nan](A& g) { g.SetMin(nan); }, false, [](A& g) { return g.Min() == 0; }},
        {"Min below Max", [](A& g) { g.SetMin(99.5); }, true, [](A& g) { return g.Min() == 99.5; }},
        {"Max at Min", [](A& g) { g.SetMax(0); }, false, [](A& g) { return g.Max() == 100; }},
        {"Max below Min", [](A& g) { g.SetMax(-5); }, false, [](A& g) { return g.Max() == 100; }},
        {"Max above Min", [](A& g) { g.SetMax(300); }, true, [](A& g) { return g.Max() == 300; }},
        {"range past the old Max", [](A& g) { g.SetRange(200, 300); }, true,
         [](A& g) { return g.Min() == 200 && g.Max() == 300; }},
        {"range reversed", [](A& g) { g.SetRange(300, 200); }, false,
         [](A& g) { return g.Min() == 0 && g.Max() == 100; }},
        {"range empty", [](A& g) { g.SetRange(5, 5); }, false, nullptr},
        {"range unchanged", [](A& g) { g.SetRange(0, 100); }, false, nullptr},
        {"range one end", [](A& g) { g.SetRange(0, 150); }, true, [](A& g) { return g.Max() == 150; }},
        {"Value unchanged", [](A& g) { g.SetValue(0); }, false, nullptr},
        {"Value above the scale", [](A& g) { g.SetValue(400); }, true, [](A& g) { return g.Value() == 400; }},
        {"Value below the scale", [](A& g) { g.SetValue(-10); }, true, [](A& g) { return g.Value() == -10; }},
        {"LabelsCount 0", [](A& g) { g.SetLabelsCount(0); }, false, [](A& g) { return g.LabelsCount() == 10; }},
        {"LabelsCount -3", [](A& g) { g.SetLabelsCount(-3); }, false, nullptr},
        {"LabelsCount unchanged", [](A& g) { g.SetLabelsCount(10); }, false, nullptr},
        {"LabelsCount 5", [](A& g) { g.SetLabelsCount(5); }, true, [](A& g) { return g.LabelsCount() == 5; }},
        {"LabelsFormat", [](A& g) { g.SetLabelsFormat("0.0"); }, true, nullptr},
        {"LabelsFormat unchanged", [](A& g) { g.SetLabelsFormat("0"); }, false, nullptr},
        {"ValueFormat", [](A& g) { g.SetValueFormat("0"); }, true, nullptr},
        {"ValueFormat unchanged", [](A& g) { g.SetValueFormat("0.0"); }, false, nullptr},
        {"MetterType", [](A& g) { g.SetMetterType("V"); }, true, nullptr},
        {"MetterType unchanged", [](A& g) { g.SetMetterType("M"); }, false, nullptr},
        {"SubType", [](A& g) { g.SetSubType("x10"); }, true, nullptr},
        {"SubType unchanged", [](A& g) { g.SetSubType("x1"); }, false, nullptr},
        {"ScaleColor", [](A& g) { g.SetScaleColor(clRed); }, true, nullptr},
        {"ScaleColor unchanged", [](A& g) { g.SetScaleColor(clBlack); }, false, nullptr},
        {"BackColor", [](A& g) { g.SetBackColor(clWindow); }, true, nullptr},
        {"BackColor unchanged", [](A& g) { g.SetBackColor(clWhite); }, false, nullptr},
        {"LabelColor", [](A& g) { g.SetLabelColor(clRed); }, true, nullptr},
        {"LabelColor unchanged", [](A& g) { g.SetLabelColor(clBlue); }, false, nullptr},
        {"ValueColor", [](A& g) { g.SetValueColor(clBlue); }, true, nullptr},
        {"ValueColor unchanged", [](A& g) { g.SetValueColor(clRed); }, false, nullptr},
        {"PointerColor", [](A& g) { g.SetPointerColor(clMaroon); }, true, nullptr},
        {"PointerColor unchanged", [](A& g) { g.SetPointerColor(clBlack); }, false, nullptr},
        {"disabled", [](A& g) { g.SetEnabled(false); }, true, [](A& g) { return !g.Enabled(); }},
        {"enabled unchanged", [](A& g) { g.SetEnabled(true); }, false, nullptr},
        {"font size", [](A& g) { g.Font()->SetSize(7); }, true, nullptr},
        {"font size unchanged", [](A& g) { g.Font()->SetSize(6); }, false, nullptr},
        // A paint sets the font colour itself; that must not paint again.
        {"repaint", [](A& g) { g.Repaint(); }, true, [](A& g) { return g.Font()->Color() == clBlack; }},
    });
    using R = TRezMetter;
    RunRows<R>({
        {"BarColor", [](R& g) { g.SetBarColor(clLime); }, true, [](R& g) { return g.BarColor() == clLime; }},
        {"BarColor unchanged", [](R& g) { g.SetBarColor(clSilver); }, false, nullptr},
        {"Min at Max", [](R& g) { g.SetMin(55); }, false, [](R& g) { return g.Min() == 45; }},
        {"range 45..65", [](R& g) { g.SetRange(45, 65); }, true, [](R& g) { return g.Max() == 65; }},
    });
}

TEST(Gauges, NoParentNoPaintButTheValueIsKept) {
    Counting<TArcMetter> g;
    g.SetValue(42);
    g.Font()->SetSize(9);
    g.Repaint();
    EXPECT_EQ(g.Paints, 0);
    EXPECT_EQ(g.Value(), 42);
}

// ---------------------------------------------------------------------------
// Pictures.  Colours chosen apart: scale black, labels blue, value text red,
// pointer green, bar silver, background white.

void Colour(TAnalogMetter& g) {
    g.SetBackColor(clWhite);
    g.SetValueColor(clRed);
    g.SetLabelColor(clBlue);
    g.SetScaleColor(clBlack);
}

// The panel's voltage gauge: 100 x 50, 0..300, five divisions.
void Voltage(TArcMetter& g) {
    Colour(g);
    g.SetMetterType("V");
    g.SetMax(300);
    g.SetLabelsCount(5);
    g.SetPointerColor(clLime);
    g.Font()->SetSize(7);
}

// The panel's frequency gauge: 147 x 50, 45..65.
void Frequency(TRezMetter& g) {
    Colour(g);
    g.SetBounds(0, 0, 147, 50);
    g.SetRange(45, 65);
    g.Font()->SetSize(7);
}

// A point six tenths of the way from the pointer's foot to its tip: off the
// value text and the labels for every position.
POINT AlongPointer(double value) {
    const TArcLayout l(100, 50);
    const TPoint tip = l.Tip(0, 300, value), foot = l.Foot();
    return {foot.X + (tip.X - foot.X) * 6 / 10, foot.Y + (tip.Y - foot.Y) * 6 / 10};
}

TEST(ArcPicture, PointerFollowsTheValueWithinTheScale) {
    TArcMetter g;
    Voltage(g);
    const double positions[] = {0, 150, 300};
    const struct {
        double value;
        double at;
    } cases[] = {
        {0, 0}, {150, 150}, {300, 300}, {-10, 0}, {400, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        g.SetValue(c.value);
        TBitmap32 bmp(100, 50);
        g.PaintTo(bmp.DC, 0, 0);
        for (double p : positions) {
            const POINT pt = AlongPointer(p);
            EXPECT_EQ(bmp.Near(pt.x, pt.y, Greenish), p == c.at) << "pointer position " << p;
        }
        // Value text (also outside the scale), background, arc between two ticks.
        EXPECT_TRUE(bmp.Any({30, 25, 70, 43}, Reddish));
        EXPECT_EQ(bmp.At(99, 49), kWhite);
        const TPoint arc = TArcLayout(100, 50).At(std::numbers::pi * 153 / 180, 50, 45, 50);
        EXPECT_TRUE(bmp.Near(arc.X, arc.Y, Is(kBlack)));
        // Labels under the ends of the ticks: 300 on the right, 0 on the left.
        EXPECT_TRUE(bmp.Any({84, 34, 99, 46}, Bluish));
        EXPECT_TRUE(bmp.Any({2, 34, 15, 46}, Bluish));
    }
}

TEST(ArcPicture, DisabledShowsOnlyArcAndCaptions) {
    TArcMetter g;
    Voltage(g);
    g.SetValue(150);
    g.SetEnabled(false);
    TBitmap32 bmp(100, 50);
    g.PaintTo(bmp.DC, 0, 0);
    EXPECT_EQ(bmp.At(99, 49), Inactive());
    EXPECT_EQ(bmp.At(50, 20), Inactive());  // where the pointer would stand
    const RECT all{0, 0, 100, 50};
    EXPECT_FALSE(bmp.Any(all, Greenish));
    EXPECT_FALSE(bmp.Any(all, Reddish));
    EXPECT_FALSE(bmp.Any(all, Bluish));
    EXPECT_FALSE(bmp.Any(all, Is(RGB(255, 0, 255))));  // every pixel painted
    const TPoint arc = TArcLayout(100, 50).At(std::numbers::pi * 153 / 180, 50, 45, 50);
    EXPECT_TRUE(bmp.Near(arc.X, arc.Y, Is(kBlack)));
    EXPECT_TRUE(bmp.Any({2, 2, 14, 14}, Dark));   // "V"
    EXPECT_TRUE(bmp.Any({84, 2, 98, 14}, Dark));  // "x1"
}

// Probes on the 147 x 50 gauge, 45..65: the 50 Hz reed spans x 36..41 and
// rises to y 21, the 49 Hz reed x 30..34 to y 24; flat reeds cover row 27
// only; the bar covers x 3..142, y 20..34.
struct ReedProbe {
    int x, y;
    bool reed;  // black reed, else silver bar
};

TEST(RezPicture, ReedsBarTicksAndText) {
    TRezMetter g;
    Frequency(g);
    const struct {
        double value;
        std::vector<ReedProbe> probes;
    } cases[] = {
        {50, {{38, 21, true}, {38, 20, false}, {32, 24, true}, {32, 23, false}, {72, 27, true}, {72, 26, false}}},
        {45, {{5, 21, true}, {38, 21, false}, {72, 27, true}}},
        {65, {{138, 21, true}, {38, 21, false}}},
        {70, {{138, 21, false}, {38, 21, false}, {72, 27, true}, {72, 26, false}}},
        {40, {{5, 21, false}, {38, 21, false}, {5, 27, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        g.SetValue(c.value);
        TBitmap32 bmp(147, 50);
        g.PaintTo(bmp.DC, 0, 0);
        for (const auto& p : c.probes) EXPECT_EQ(bmp.At(p.x, p.y), p.reed ? kBlack : kSilver) << p.x << "," << p.y;
        EXPECT_EQ(bmp.At(70, 34), kSilver);
        EXPECT_EQ(bmp.At(2, 30), kWhite);
        EXPECT_EQ(bmp.At(142, 30), kSilver);
        EXPECT_EQ(bmp.At(143, 30), kWhite);
        // Ticks at x = 7, 20, ... from y 35 to 39, nothing between them.
        EXPECT_EQ(bmp.At(20, 37), kBlack);
        EXPECT_EQ(bmp.At(137, 37), kBlack);
        EXPECT_EQ(bmp.At(13, 37), kWhite);
        EXPECT_TRUE(bmp.Any({50, 5, 97, 20}, Reddish));  // value text, top middle
        EXPECT_TRUE(bmp.Any({0, 40, 147, 50}, Bluish));  // labels
    }
}

TEST(RezPicture, DisabledShowsOnlyBarAndCaptions) {
    TRezMetter g;
    Frequency(g);
    g.SetEnabled(false);
    TBitmap32 bmp(147, 50);
    g.PaintTo(bmp.DC, 0, 0);
    EXPECT_EQ(bmp.At(146, 49), Inactive());
    EXPECT_EQ(bmp.At(20, 37), Inactive());  // no tick
    EXPECT_EQ(bmp.At(38, 21), kSilver);     // no reed
    EXPECT_EQ(bmp.At(72, 27), kSilver);
    const RECT all{0, 0, 147, 50};
    EXPECT_FALSE(bmp.Any(all, Reddish));
    EXPECT_FALSE(bmp.Any(all, Bluish));
    EXPECT_TRUE(bmp.Any({7, 5, 25, 18}, Dark));     // "Hz"
    EXPECT_TRUE(bmp.Any({120, 5, 140, 18}, Dark));  // "x1"
}

// Rows of the picture that hold some pixel of the test.
int RowsWith(const TBitmap32& bmp, const std::function<bool(COLORREF)>& test) {
    int rows = 0;
    for (int y = 0; y < bmp.H; ++y) rows += bmp.Any({0, y, bmp.W, y + 1}, test);
    return rows;
}

TEST(RezPicture, FontChangesReachTheText) {
    TRezMetter g;
    Frequency(g);
    TBitmap32 small(147, 50), large(147, 50);
    g.PaintTo(small.DC, 0, 0);
    g.Font()->SetSize(12);
    g.PaintTo(large.DC, 0, 0);
    EXPECT_GT(RowsWith(large, Reddish), RowsWith(small, Reddish) + 3);
}

// The scale labels as drawn: column runs of label pixels under the ticks,
// runs less than two empty columns apart taken as one (the digits of one
// number stand closer).
std::vector<std::pair<int, int>> LabelsDrawn(const TBitmap32& bmp) {
    std::vector<std::pair<int, int>> labels;
    int empty = 2;
    for (int x = 0; x < bmp.W; ++x) {
        if (!bmp.Any({x, 40, x + 1, bmp.H}, Bluish)) {
            ++empty;
            continue;
        }
        if (empty >= 2 || labels.empty())
            labels.push_back({x, x});
        else
            labels.back().second = x;
        empty = 0;
    }
    return labels;
}

// The panel's gauges in their font show all eleven numbers, each apart from
// the next, with Arial's metrics (the test command's prefix maps Arial to its
// metric twin): no run of label pixels is wider than one number.
TEST(RezPicture, ScaleNumbersStandApart) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontW(-MulDiv(7, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
    HGDIOBJ old = SelectObject(dc, font);
    SIZE number{};
    GetTextExtentPoint32W(dc, L"65", 2, &number);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    for (double min : {45.0, 55.0}) {
        for (double span : {10.0, 20.0}) {
            SCOPED_TRACE(min);
            SCOPED_TRACE(span);
            TRezMetter g;
            Frequency(g);
            g.SetRange(min, min + span);
            TBitmap32 bmp(147, 50);
            g.PaintTo(bmp.DC, 0, 0);
            const auto labels = LabelsDrawn(bmp);
            EXPECT_EQ(labels.size(), 11u);
            for (const auto& [from, to] : labels) EXPECT_LE(to - from + 1, number.cx) << from;
        }
    }
}

TEST(RezPicture, NarrowerThanItsDivisionsStillPaints) {
    TRezMetter g;
    g.SetBounds(0, 0, 20, 50);
    g.SetLabelsCount(30);
    TBitmap32 bmp(20, 50);
    g.PaintTo(bmp.DC, 0, 0);
    EXPECT_EQ(bmp.At(10, 49), kWhite);
}

// ---------------------------------------------------------------------------
// Where the gauge lives: its own child window, or straight on the parent.

TEST(Placement, OwnWindowPaintsOnItsParent) {
    Parent parent(true, 240, 160);
    RECT client;
    GetClientRect(parent.Wnd, &client);
    Counting<TArcMetter> g;
    Voltage(g);
    g.SetValue(150);
    g.SetParent(parent.Wnd);
    ASSERT_TRUE(g.Handle());
    wchar_t cls[32];
    GetClassNameW(g.Handle(), cls, 32);
    EXPECT_STREQ(cls, L"TArcMetter");
    EXPECT_EQ(GetParent(g.Handle()), parent.Wnd);
    g.AlignToParent();
    EXPECT_EQ(g.Width(), client.right);
    EXPECT_EQ(g.Height(), client.bottom);
    g.SetBounds(10, 20, 100, 50);
    UpdateWindow(parent.Wnd);
    Pump();
    EXPECT_GT(g.Paints, 0);

    // What the window shows, read back from the parent.
    TBitmap32 bmp(100, 50);
    bmp.CopyFrom(parent.Wnd, 10, 20);
    const POINT pt = AlongPointer(150);
    EXPECT_TRUE(bmp.Near(pt.x, pt.y, Greenish));

    TRezMetter r;
    r.SetParent(parent.Wnd);
    GetClassNameW(r.Handle(), cls, 32);
    EXPECT_STREQ(cls, L"TRezMetter");

    // The parent takes the gauge's window with it; the gauge lives on.
    DestroyWindow(parent.Wnd);
    EXPECT_EQ(g.Handle(), nullptr);
    EXPECT_EQ(g.Parent(), nullptr);
    const int before = g.Paints;
    g.SetValue(10);
    EXPECT_EQ(g.Paints, before);
}

TEST(Placement, WithoutOwnWindowPaintsStraightOnTheParent) {
    Parent parent(true, 240, 160);
    Pump();
    Counting<TArcMetter> g;
    Voltage(g);
    g.SetBounds(30, 40, 100, 50);
    g.SetParent(parent.Wnd, false);
    EXPECT_EQ(g.Handle(), nullptr);
    g.Paints = 0;
    g.SetValue(300);
    EXPECT_EQ(g.Paints, 1);

    TBitmap32 bmp(100, 50);
    bmp.CopyFrom(parent.Wnd, 30, 40);
    const POINT pt = AlongPointer(300);
    EXPECT_TRUE(bmp.Near(pt.x, pt.y, Greenish));
    EXPECT_EQ(bmp.At(99, 49), kWhite);
}

// ---------------------------------------------------------------------------
// For a look by eye: the status page's four gauges as the panel sets them up,
// enabled and disabled, and a large pair.

TEST(Pictures, SavedForALook) {
    auto arc = [](TArcMetter& g, double v, bool enabled) {
        g.SetMetterType("V");
        g.SetMin(0);
        g.SetMax(300);
        g.SetLabelsCount(5);
        g.SetPointerColor(clMaroon);
        g.SetBackColor(clWindow);
        g.Font()->SetSize(7);
        g.SetValue(v);
        g.SetEnabled(enabled);
    };
    auto rez = [](TRezMetter& g, double v, bool enabled) {
        g.SetMin(45);
        g.SetMax(65);
        g.Font()->SetSize(7);
        g.SetBackColor(clWindow);
        g.SetValue(v);
        g.SetEnabled(enabled);
    };
    TBitmap32 page(320, 250, GetSysColor(COLOR_BTNFACE));
    for (int row = 0; row < 2; ++row) {
        const bool enabled = row == 0;
        const int y = row * 125;
        TArcMetter in, out;
        arc(in, 231.4, enabled);
        arc(out, 219.8, enabled);
        in.PaintTo(page.DC, 5, y + 5);
        out.PaintTo(page.DC, 113, y + 5);
        TRezMetter inf, outf;
        inf.SetBounds(0, 0, 147, 50);
        outf.SetBounds(0, 0, 147, 50);
        rez(inf, 50.1, enabled);
        rez(outf, 49.6, enabled);
        inf.PaintTo(page.DC, 5, y + 70);
        outf.PaintTo(page.DC, 160, y + 70);
    }
    page.SaveBmp("gauges_page.bmp");

    TBitmap32 large(760, 170, GetSysColor(COLOR_BTNFACE));
    TArcMetter big;
    arc(big, 60, true);
    big.SetBounds(0, 0, 300, 150);
    big.Font()->SetSize(10);
    big.PaintTo(large.DC, 5, 10);
    TRezMetter bigf;
    rez(bigf, 52.3, true);
    bigf.SetBounds(0, 0, 441, 150);
    bigf.Font()->SetSize(10);
    bigf.PaintTo(large.DC, 312, 10);
    large.SaveBmp("gauges_large.bmp");
    EXPECT_TRUE(std::ifstream("gauges_large.bmp").good());
}

}  // namespace
