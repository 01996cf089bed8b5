/*
 * Paints the analogue gauges through one shared path and keeps each gauge's window, bounds and
 * properties in step with its parent. A gauge either owns a child window, whose procedure finds it
 * through GWLP_USERDATA, or draws on its parent's context at its own bounds. Every paint goes
 * through PaintTo, which shifts the origin and clips to the gauge, then Paint, which runs
 * DrawBackground, DrawScale and DrawValue in that order so that later steps draw over earlier
 * ones. The two gauges take their coordinates from the layout classes and only set pens, brushes
 * and font colours and measure text here. Setters go through Change, so an accepted value repaints
 * at once.
 */
#include "panel/Metters.h"

#include "base/DateText.h"
#include "base/Handles.h"
#include "base/NumberText.h"
#include "base/Owner.h"
#include "base/SysUtils.h"
#include "base/UtilWindow.h"
#include "panel/MettersLayout.h"

namespace {

// Pixels between two scale labels of the reed gauge, so that their numbers
// read as two.
constexpr int LabelGap = 2;

// Registers the class once per module: a class already known is left as it is, and a failed
// registration that only reports the class as existing is not an error; any other failure raises
// Exception with the system error code.
void RegisterMetterClass(const wchar_t* Name, WNDPROC Proc) {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSW probe;
    if (GetClassInfoW(inst, Name, &probe)) return;
    WNDCLASSW wc{};
    // The whole picture depends on the size.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = Proc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = Name;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw Exception("Cannot register the gauge window class (error " + std::to_string(GetLastError()) + ")");
}

RECT ToRECT(const TRect& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

void Line(TCanvas& c, const TSegment& s) {
    c.MoveTo(s.A.X, s.A.Y);
    c.LineTo(s.B.X, s.B.Y);
}

}  // namespace

// ---------------------------------------------------------------------------
// TAnalogMetter

TAnalogMetter::TAnalogMetter(const wchar_t* WindowClass) : FWindowClass(WindowClass) {
    // The canvas needs to hear of its font's changes too: its handler is kept
    // and called first.
    FSavedFontChange = FCanvas.Font().OnChange;
    // Set before the handler below is installed, so these two changes reach only the canvas's own
    // handler and paint nothing.
    Font()->SetName("Arial");
    Font()->SetSize(6);
    Font()->OnChange = TNotifyEvent::Of<&TAnalogMetter::FontChanged>(this);
}

TAnalogMetter::~TAnalogMetter() {
    // With its own window the window goes; without one, the parent is asked to repaint and erase
    // the gauge's area, so that its picture does not stay behind on the parent.
    if (FHandle)
        DestroyOwnWindow();
    else if (FParent && IsWindow(FParent)) {
        const RECT area{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
        InvalidateRect(FParent, &area, TRUE);
    }
    // The canvas outlives this body: its font must not call back into it.
    Font()->OnChange = FSavedFontChange;
}

void TAnalogMetter::DestroyOwnWindow() {
    if (!FHandle) return;
    HWND wnd = FHandle;
    // FHandle and the window's pointer are cleared before DestroyWindow, so the messages sent
    // while the window is destroyed reach only DefWindowProcW and never this object.
    FHandle = nullptr;
    SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
    DestroyWindow(wnd);
}

void TAnalogMetter::SetParent(HWND AParent, bool OwnWindow) {
    // The old place is left first, as the destructor leaves it, before the new one is taken.
    if (FHandle) {
        DestroyOwnWindow();
    } else if (FParent && IsWindow(FParent)) {
        const RECT area{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
        InvalidateRect(FParent, &area, TRUE);
    }
    FParent = AParent;
    if (!AParent) return;
    if (!OwnWindow) {
        const RECT area{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
        // No erase: the gauge fills its whole area when it paints.
        InvalidateRect(AParent, &area, FALSE);
        return;
    }
    RegisterMetterClass(FWindowClass, &TAnalogMetter::WndProc);
    // The gauge travels as lpCreateParams; WndProc stores it on WM_NCCREATE and sets FHandle, so
    // FHandle alone tells whether creation got that far.
    CreateWindowExW(0, FWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, FLeft, FTop, FWidth, FHeight,
                    AParent, nullptr, GetModuleHandleW(nullptr), this);
    if (!FHandle) {
        // A failed creation leaves the gauge with no parent at all.
        FParent = nullptr;
        throw Exception("Cannot create the gauge window (error " + std::to_string(GetLastError()) + ")");
    }
}

LRESULT CALLBACK TAnalogMetter::WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Msg == WM_NCCREATE) {
        auto* created = reinterpret_cast<TAnalogMetter*>(reinterpret_cast<CREATESTRUCTW*>(LParam)->lpCreateParams);
        SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
        created->FHandle = Wnd;
    }
    // Messages that arrive before WM_NCCREATE, or after the pointer is cleared, find no gauge and
    // go to the default procedure.
    auto* self = reinterpret_cast<TAnalogMetter*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(Wnd, Msg, WParam, LParam);
    switch (Msg) {
    case WM_ERASEBKGND: return 1;  // the background is the first drawing step
    case WM_PAINT: {
        const TPaintDC paint(Wnd);
        try {
            // An exception must not cross the window procedure back into the system, so it is
            // handed to KeepWndProcException instead.
            self->PaintTo(paint.Get(), 0, 0);
        } catch (...) {
            KeepWndProcException();
        }
        return 0;
    }
    case WM_MOVE:
        // The position comes as two 16-bit words: a child left of or above its parent's origin has
        // negative coordinates, which the cast to short keeps; 0xFFF6 gives -10.
        self->FLeft = static_cast<short>(LOWORD(LParam));
        self->FTop = static_cast<short>(HIWORD(LParam));
        break;
    case WM_SIZE:
        // Kept up to date when the window is resized by anyone, not only by SetBounds.
        self->FWidth = LOWORD(LParam);
        self->FHeight = HIWORD(LParam);
        break;
    case WM_NCDESTROY:
        // Gone with its parent: the gauge lives on without a place.
        SetWindowLongPtrW(Wnd, GWLP_USERDATA, 0);
        self->FHandle = nullptr;
        self->FParent = nullptr;
        break;
    }
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

void TAnalogMetter::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // Negative sizes become zero; an unchanged box returns at once, so repeating SetBounds paints
    // nothing.
    if (AWidth < 0) AWidth = 0;
    if (AHeight < 0) AHeight = 0;
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
    const RECT old{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    if (FHandle) {
        // MoveWindow repaints the window, and the WM_MOVE and WM_SIZE it brings write the same
        // values back.
        MoveWindow(FHandle, FLeft, FTop, FWidth, FHeight, TRUE);
    } else if (FParent) {
        const RECT area{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
        // The old area is erased so the parent redraws what the gauge uncovered; the new one is
        // not, since the gauge paints all of it.
        InvalidateRect(FParent, &old, TRUE);
        InvalidateRect(FParent, &area, FALSE);
    }
}

void TAnalogMetter::AlignToParent() {
    RECT r;
    // A client rectangle starts at (0, 0), so its right and bottom are the width and height.
    if (FParent && GetClientRect(FParent, &r)) SetBounds(0, 0, r.right, r.bottom);
}

void TAnalogMetter::SetEnabled(bool Value) { Change(FEnabled, Value); }

void TAnalogMetter::Repaint() {
    if (!FParent) return;
    // Paints now through a client context instead of invalidating, so the picture changes before a
    // setter returns; without its own window the gauge sits at (FLeft, FTop) of the parent's
    // context.
    HWND target = FHandle ? FHandle : FParent;
    if (!IsWindow(target)) return;
    const TWindowDC dc = ClientDC(target);
    if (!dc.Valid()) return;
    if (FHandle)
        PaintTo(dc.Get(), 0, 0);
    else
        PaintTo(dc.Get(), FLeft, FTop);
}

void TAnalogMetter::PaintTo(HDC DC, int X, int Y) {
    // FPainting stops a paint from starting inside another one.
    if (!DC || FPainting) return;
    // The saved state undoes the origin shift and the clip on every way out, exceptions included;
    // the canvas lets go of the context first.
    const int saved = SaveDC(DC);
    const TScopeGuard restore([this, DC, saved] {
        FCanvas.SetHandle(nullptr);
        RestoreDC(DC, saved);
    });
    OffsetViewportOrgEx(DC, X, Y, nullptr);
    // Set after the shift, so the clip is in the gauge's own coordinates: PaintTo(dc, 10, 20) on a
    // 100 by 50 gauge draws only inside (10, 20) to (110, 70) of the context.
    IntersectClipRect(DC, 0, 0, FWidth, FHeight);
    FCanvas.SetHandle(DC);
    Paint();
}

void TAnalogMetter::Paint() {
    FPainting = true;
    // The drawing steps change the font colour; it is set back before FPainting is cleared, so
    // this last change does not repaint through FontChanged.
    const TScopeGuard done([this, fontColor = Font()->Color()] {
        Font()->SetColor(fontColor);
        FPainting = false;
    });
    // Read at each paint, so a change of the user's settings shows at the next one; FormatNumber
    // uses this copy.
    FDecimalSeparator = UserDecimalSeparator();
    DrawBackground();
    DrawScale();
    DrawValue();
}

void TAnalogMetter::FontChanged(TObject* Sender) {
    // The canvas's own handler runs first, as it did before the gauge took the event.
    if (FSavedFontChange) FSavedFontChange(Sender);
    // The drawing steps set the font colour themselves.
    if (!FPainting) Repaint();
}

void TAnalogMetter::SetMin(double AMin) {
    // Strictly below Max: with the range 0..100, SetMin(100) is ignored.
    if (AMin < FMax) Change(FMin, AMin);
}

void TAnalogMetter::SetMax(double AMax) {
    if (AMax > FMin) Change(FMax, AMax);
}

void TAnalogMetter::SetRange(double AMin, double AMax) {
    // NaN at either end fails AMin < AMax and is ignored. Moving 0..100 to 200..300 works here,
    // where SetMin(200) alone would be refused.
    if (!(AMin < AMax) || (AMin == FMin && AMax == FMax)) return;
    FMin = AMin;
    FMax = AMax;
    Repaint();
}

void TAnalogMetter::SetValue(double AValue) { Change(FValue, AValue); }

void TAnalogMetter::SetLabelsCount(int Count) {
    // Zero or negative counts are ignored.
    if (Count > 0) Change(FLabelsCount, Count);
}

void TAnalogMetter::SetLabelsFormat(const std::string& Pattern) { Change(FLabelsFormat, Pattern); }

void TAnalogMetter::SetValueFormat(const std::string& Pattern) { Change(FValueFormat, Pattern); }

void TAnalogMetter::SetMetterType(const std::string& Text) { Change(FMetterType, Text); }

void TAnalogMetter::SetSubType(const std::string& Text) { Change(FSubType, Text); }

void TAnalogMetter::SetScaleColor(TColor Color) { Change(FScaleColor, Color); }

void TAnalogMetter::SetBackColor(TColor Color) { Change(FBackColor, Color); }

void TAnalogMetter::SetLabelColor(TColor Color) { Change(FLabelColor, Color); }

void TAnalogMetter::SetValueColor(TColor Color) { Change(FValueColor, Color); }

void TAnalogMetter::SetPointerColor(TColor Color) { Change(FPointerColor, Color); }

void TAnalogMetter::FillBackground() {
    TBrush& brush = FCanvas.Brush();
    // A disabled gauge shows the system's inactive caption colour instead of its own.
    brush.SetColor(FEnabled ? FBackColor : clInactiveCaption);
    brush.SetStyle(bsSolid);
    FCanvas.FillRect({0, 0, FWidth, FHeight});
}

void TAnalogMetter::DrawCaptions(int X, int Y) {
    Font()->SetColor(FScaleColor);
    FCanvas.TextOut(X, Y, FMetterType);
    // Right-aligned, as far from the right edge as MetterType is from the left.
    FCanvas.TextOut(FWidth - FCanvas.TextWidth(FSubType) - X, Y, FSubType);
}

std::string TAnalogMetter::FormatNumber(const std::string& Pattern, double Number) const {
    return FormatFloat(Pattern, Number, FDecimalSeparator);
}

// ---------------------------------------------------------------------------
// TArcMetter

TArcMetter::TArcMetter() : TAnalogMetter(L"TArcMetter") {}

void TArcMetter::DrawBackground() { FillBackground(); }

void TArcMetter::DrawScale() {
    TCanvas& c = *Canvas();
    const TArcLayout g(Width(), Height());
    // The arc in chords two pixels wide, then ticks and labels only when enabled, then the
    // captions at the layout's margin.
    c.Brush().SetStyle(bsClear);
    c.Pen().SetColor(ScaleColor());
    c.Pen().SetWidth(2);
    for (const TSegment& chord : g.Chords()) Line(c, chord);

    Font()->SetColor(LabelColor());
    c.Pen().SetWidth(1);
    if (Enabled()) {
        g.EachTick(LabelsCount(), Min(), Max(), [&](const TArcLayout::TTick& tick) {
            const std::string text = FormatNumber(LabelsFormat(), tick.Value);
            Line(c, tick.Line);
            // The label is centred on the tick's inner end and hangs below it.
            c.TextOut(tick.Line.B.X - c.TextWidth(text) / 2, tick.Line.B.Y, text);
        });
    }
    DrawCaptions(g.M, g.M);
}

void TArcMetter::DrawValue() {
    if (!Enabled()) return;
    TCanvas& c = *Canvas();
    const TArcLayout g(Width(), Height());
    c.Brush().SetStyle(bsClear);
    c.Pen().SetColor(PointerColor());
    c.Pen().SetWidth(1);

    const std::string text = FormatNumber(ValueFormat(), Value());
    Font()->SetColor(ValueColor());
    // Centred across the gauge, its bottom at 85 percent of the height.
    c.TextOut(Trunc(Width() / 2.0 - c.TextWidth(text) / 2.0), Trunc(0.85 * Height() - c.TextHeight(text)), text);

    // Three pixels wide at the foot, over the value text.
    const TPoint tip = g.Tip(Min(), Max(), Value());
    const TPoint foot = g.Foot();
    for (int dx : {0, 1, -1}) Line(c, {{foot.X + dx, foot.Y}, tip});
}

// ---------------------------------------------------------------------------
// TRezMetter

TRezMetter::TRezMetter() : TAnalogMetter(L"TRezMetter") {
    // A 45 to 55 scale at 50 on 150 by 50 pixels; with no parent yet, each setter's repaint does
    // nothing.
    SetMetterType("Hz");
    SetBounds(Left(), Top(), 150, 50);
    SetRange(45, 55);
    SetValue(50);
}

void TRezMetter::DrawBackground() { FillBackground(); }

void TRezMetter::DrawScale() {
    TCanvas& c = *Canvas();
    const TReedLayout g(Width(), Height());
    c.Pen().SetWidth(1);
    c.Pen().SetColor(FBarColor);
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(FBarColor);
    // The bar under the reeds that DrawValue paints.
    c.FillRect(ToRECT(g.Bar()));

    c.Pen().SetColor(ScaleColor());
    c.Brush().SetColor(BackColor());
    c.Brush().SetStyle(bsClear);
    Font()->SetColor(LabelColor());
    if (Enabled()) {
        // All labels are formatted and measured first, since which ones are drawn depends on their
        // widths.
        const std::vector<TReedLayout::TTick> ticks = g.Ticks(LabelsCount(), Min(), Max());
        std::vector<std::string> texts;
        std::vector<int> widths;
        for (const TReedLayout::TTick& tick : ticks) {
            texts.push_back(FormatNumber(LabelsFormat(), tick.Value));
            widths.push_back(c.TextWidth(texts.back()));
        }
        const std::vector<bool> shown = TReedLayout::SpacedLabels(ticks, widths, LabelGap);
        // Every tick is drawn; a label only where SpacedLabels keeps it LabelGap pixels clear of
        // the last one drawn.
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            c.MoveTo(ticks[i].X, ticks[i].Top);
            c.LineTo(ticks[i].X, ticks[i].Bottom);
            if (shown[i]) c.TextOut(ticks[i].X - widths[i] / 2, ticks[i].Bottom, texts[i]);
        }
    }
    DrawCaptions(g.Mx, g.My);
}

void TRezMetter::DrawValue() {
    if (!Enabled()) return;
    TCanvas& c = *Canvas();
    const TReedLayout g(Width(), Height());
    c.Pen().SetWidth(1);
    c.Pen().SetColor(ScaleColor());
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(ScaleColor());
    Font()->SetColor(ValueColor());
    // The reeds in the scale colour over the bar; their heights show how near each reed's value is
    // to Value.
    for (const TRect& reed : g.Reeds(Min(), Max(), Value())) c.FillRect(ToRECT(reed));

    c.Brush().SetColor(BackColor());
    c.Brush().SetStyle(bsClear);
    const std::string text = FormatNumber(ValueFormat(), Value());
    // Centred across the gauge, its top at the margin My.
    c.TextOut(Trunc(Width() / 2.0 - c.TextWidth(text) / 2.0), g.My, text);
}
