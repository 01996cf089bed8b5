// The panel's small form layer: forms are dialog templates in the program's
// resources, and this unit gives them the behaviour the panel's code expects
// of a form: a font of its own, controls at the pixel places the template
// gives, colours, fonts and cursors of single controls, handlers named after
// the control and the event, timers, a page control, closing rules, and an
// application object with its message loop.
//
// The layer's code, one file per part: Forms.cpp (the form window and its
// timers), FormTemplates.cpp (reading a template), FormControls.cpp (placing
// and dressing the controls, the operations on one control, rich text and
// tool tips), FormPages.cpp (the page control), FormMessages.cpp (the dialog
// messages and the handlers they run), FormMasks.cpp (masked edits) and
// Application.cpp (the application object); FormsInternal.h holds the little
// they share.
//
// Writing a form (see resources/forms/):
//  - One DIALOGEX template per form or page, one .rc and one .h with its
//    identifiers per template.  Control identifiers are the component names:
//    IDC_btnApply.  Each template has its own block of identifiers, so that
//    every identifier of a form is unique over all of its pages.  A component
//    name that two forms share carries the form's name (IDC_EventbtnOk,
//    IDC_CmdbtnOk): the panel's code sees every form's identifiers at once
//    (resources/RavekForms.h), where a name defined twice stops the build.
//  - Every number in a template is a pixel, as the forms are designed: the
//    layer moves each control to exactly the place and size written there
//    (a combo box's height is that of its open list).  A form's width and
//    height are its client area, its x and y its place on the screen.  Page
//    templates are sized by their page control.
//  - Places are relative to the template (the form or the page), never to a
//    group box or panel around the control.  Controls may lie over each other
//    as they do in a container: group boxes, lowered panels (statics with
//    WS_EX_STATICEDGE or WS_EX_CLIENTEDGE) and tab controls go under
//    everything else, larger under smaller, so write the template in reading
//    order.
//  - A CAPTION gives the form (or the page's tab) its caption; windres then
//    adds WS_CAPTION, which a form without a frame takes off in code
//    (RemoveFrame).  Pages never have a frame.
//  - The template's FONT is the form's font, in points at 96 pixels per inch
//    whatever the screen's resolution (8 points is a height of -11 pixels).
//  - What a template cannot say (the font, colours and cursor of one control,
//    timers, handler bindings) is set in code right after the template is
//    loaded, before the form's OnCreate handler.
//  - Kinds of control: a label is a static (SS_NOTIFY when it is clicked), a
//    bevelled panel a static with WS_EX_STATICEDGE and SS_CENTERIMAGE, a page
//    control a tab control ("SysTabControl32") with one child template per
//    page, a spin edit an edit with an up-down buddy, a rich edit
//    "RichEdit20W"; bars answer the progress bar's messages.
//  - A top-level form names its window class with CLASS "TFormName" (windres
//    writes it in upper case; class names compare without regard to case).
//  - Texts go to the screen through the wide calls: captions are code page
//    1251 strings in the code and UTF-8 (#pragma code_page(65001)) in the .rc.
//  - tests/panel/UPS_Main/snapshots.sh takes pictures of the main window's
//    pages under Wine, to look at a page as it is drawn.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Classes.h"
#include "base/Graphics.h"
#include "base/Handles.h"
#include "base/SysUtils.h"
#include "panel/EditMask.h"

// ---------------------------------------------------------------- colours

// The class library's colours (Graphics.h, with ColorToRGB), and the few more
// the forms use.  One colour type for both, so that a unit can hold forms and
// painted controls together.
constexpr TColor clGray = 0x808080, clYellow = 0x00FFFF;
constexpr TColor clBtnText = clSystemColor | COLOR_BTNTEXT, clGrayText = clSystemColor | COLOR_GRAYTEXT,
                 clWindowText = clSystemColor | COLOR_WINDOWTEXT, clAppWorkSpace = clSystemColor | COLOR_APPWORKSPACE;

// ---------------------------------------------------------------- fonts

struct TFontSpec {
    std::wstring Name = L"MS Sans Serif";
    int Height = -11;  // pixels; negative: the character height without leading
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    BYTE Charset = RUSSIAN_CHARSET;
};

// ---------------------------------------------------------------- templates

// One DIALOGEX template as the resources hold it.
struct TTemplateItem {
    DWORD Style = 0, ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    int Id = 0;
    std::wstring ClassName;  // predefined classes by name: "Button", "Static", ...
    std::wstring Title;
};
struct TFormTemplate {
    DWORD Style = 0, ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    std::wstring ClassName, Title;
    TFontSpec Font;
    std::vector<TTemplateItem> Items;
};
// Raises Exception when the program has no such DIALOGEX template.
TFormTemplate LoadFormTemplate(int TemplateId);

// ---------------------------------------------------------------- rich text

// Loads a file into a rich edit: as rich text when it is some, else as plain
// text; the text is then unmodified.  False when the file cannot be read.
bool LoadRichText(HWND Edit, const std::string& Path);
// Writes the whole text of a rich edit as rich text, replacing the file, and
// clears its modified flag.  False when the file cannot be written.
bool SaveRichText(HWND Edit, const std::string& Path);

// ---------------------------------------------------------------- tool tips

// Makes Text (1251) the tool tip of Control in the tip window Tips; Owner is
// the window that holds the control.
void AddToolTip(HWND Tips, HWND Owner, HWND Control, const std::string& Text);

// ---------------------------------------------------------------- forms

enum TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm;

// A window timer of a form: WM_TIMER with its identifier runs OnTimer.
class TTimer : public TObject {
public:
    TTimer(TForm& Owner, UINT_PTR Id, UINT Interval);
    ~TTimer() override;
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    UINT Interval() const { return FInterval; }
    void SetInterval(UINT Value);
    UINT_PTR Id() const { return FId; }
    TNotifyEvent OnTimer;

private:
    void Update();
    TForm& FOwner;
    UINT_PTR FId;
    UINT FInterval;
    bool FEnabled = false;
};

// A tab control whose pages are child templates of the same form.
class TPageControl {
public:
    // The tab control TabId of Form and one page per template, in order; each
    // tab shows its page's template caption.  The first page is active.
    void Create(TForm& Form, int TabId, std::initializer_list<int> PageTemplates);
    HWND Handle() const { return FTab; }
    int PageCount() const { return static_cast<int>(FPages.size()); }
    HWND Page(int Index) const;
    std::string PageCaption(int Index) const;  // code page 1251
    bool TabVisible(int Index) const;
    // A page without its tab is never shown.
    void SetTabVisible(int Index, bool Visible);
    int ActivePageIndex() const { return FActive; }
    void SetActivePageIndex(int Index);
    // The user chose another tab.
    void Change();
    // The identifier of the active page's default push button; 0 for none.
    int DefaultButton() const;

private:
    struct TPage {
        HWND Wnd = nullptr;
        std::wstring Caption;
        bool TabVisible = true;
        int DefaultButton = 0;  // from the page's template
    };
    void RebuildTabs();
    void ShowActive();
    TForm* FForm = nullptr;
    HWND FTab = nullptr;
    std::vector<TPage> FPages;
    int FActive = -1;
};

class TForm : public TObject {
public:
    // The window is made by Create, from the template with this identifier.
    explicit TForm(int TemplateId);
    ~TForm() override;

    HWND Handle() const { return FHandle; }
    const TFormTemplate& Template() const { return FTemplate; }

    void Show();
    void Hide();
    bool Visible() const;
    bool Enabled() const;
    void SetEnabled(bool Value);
    // Asks the form to close: OnClose (DoClose) decides; closing the
    // application's main form ends the application.
    void Close();

    std::string Caption() const;  // code page 1251
    void SetCaption(const std::string& Text);
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int Value);
    void SetTop(int Value);

    // A control of the form or of one of its pages; nullptr when the templates
    // have none with this identifier.  Every operation below ignores a missing
    // control, so a form works while some of its pages are still empty.
    HWND Item(int Id) const;
    std::string ItemText(int Id) const;  // code page 1251
    void SetItemText(int Id, const std::string& Text);
    void SetItemEnabled(int Id, bool Value);
    bool ItemChecked(int Id) const;
    // A change of state runs the control's click handlers, as a click does.
    void SetItemChecked(int Id, bool Value);
    LRESULT SendItem(int Id, UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0) const;
    // Fits a label to its text.
    void AutoSize(int Id);

    // Makes an edit a masked edit (EditMask.h): a fixed field of digit places
    // and literals ("!99/99/00;1;_", "/" and ":" the user's date and time
    // separators).  Digits overwrite, the literals stay, an empty place shows
    // the mask's blank, other keys beep.  The control's text, as read and set
    // (ItemText, SetItemText), is the field with a space for each empty place.
    void SetItemMask(int Id, const std::string& Mask);

    // A button (BS_ICON) shows the program's 16 x 16 icon of this name; its
    // transparent ground keeps a disabled button from drawing a grey square.
    void SetItemGlyph(int Id, const wchar_t* IconName);

    TFontSpec FormFont() const { return FTemplate.Font; }
    void SetItemFont(int Id, const TFontSpec& Font);
    void SetItemFontColor(int Id, TColor Color);
    void SetItemColor(int Id, TColor Color);
    void SetItemCursor(int Id, LPCWSTR Cursor);

    // Handlers: OnCommand for WM_COMMAND notifications (BN_CLICKED,
    // STN_CLICKED, CBN_DROPDOWN, ...), OnNotify for WM_NOTIFY ones (the
    // handler's result answers the notification).
    using TCommandHandler = std::function<void(HWND Sender)>;
    using TNotifyHandler = std::function<LRESULT(HWND Sender, NMHDR& Header)>;
    template <class F> void OnCommand(int Id, UINT Code, void (F::*Handler)(HWND)) {
        F* self = static_cast<F*>(this);
        FCommands.push_back({Id, Code, [self, Handler](HWND s) { (self->*Handler)(s); }});
    }
    template <class F> void OnNotify(int Id, UINT Code, LRESULT (F::*Handler)(HWND, NMHDR&)) {
        F* self = static_cast<F*>(this);
        FNotifies.push_back({Id, Code, [self, Handler](HWND s, NMHDR& h) { return (self->*Handler)(s, h); }});
    }

protected:
    // Makes the window, hidden, with Owner as its owner window (or nullptr).
    void Create(HWND Owner);
    // A form without border and caption bar (its template's CAPTION brought one).
    void RemoveFrame();
    // OnClose; Action starts as caHide.
    virtual void DoClose(TCloseAction& Action);
    // OnHelp (WM_HELP: the help command HELP_CONTEXT with the context number).
    virtual bool DoHelp(WORD Command, LONG_PTR Data, bool& CallHelp);
    // Runs an OnCreate or OnDestroy handler the way the application runs any
    // handler: what it raises is shown, and the form goes on.
    void RunGuarded(const std::function<void()>& Handler);

private:
    friend class TTimer;
    friend class TPageControl;
    struct TStyle {
        TFontHandle Font;
        TBrushHandle Brush;
        bool HasFontColor = false;
        TColor FontColor = 0;
        HCURSOR Cursor = nullptr;
    };
    struct TCommandBinding {
        int Id;
        UINT Code;
        TCommandHandler Handler;
    };
    struct TNotifyBinding {
        int Id;
        UINT Code;
        TNotifyHandler Handler;
    };

    static INT_PTR CALLBACK DialogProc(HWND Dlg, UINT Msg, WPARAM WParam, LPARAM LParam);
    INT_PTR DialogMessage(HWND Dlg, UINT Msg, WPARAM WParam, LPARAM LParam);
    // Places and dresses the controls of a window made from a template.
    void Layout(HWND Dlg, const TFormTemplate& Tpl);
    HWND CreatePage(int TemplateId, TFormTemplate& Tpl);
    INT_PTR ControlColor(UINT Msg, HDC Dc, HWND Control);
    void DispatchCommand(int Id, UINT Code, HWND Control);
    TStyle& StyleOf(HWND Control);

    int FTemplateId;
    TFormTemplate FTemplate;
    HWND FHandle = nullptr;
    std::vector<HWND> FPages;  // child dialogs whose controls are the form's
    std::vector<TPageControl*> FPageControls;
    std::vector<TTimer*> FTimers;
    std::map<HWND, TStyle> FStyles;
    std::vector<TFontHandle> FFonts;
    std::vector<TCommandBinding> FCommands;
    std::vector<TNotifyBinding> FNotifies;
    std::vector<std::unique_ptr<TEditMask>> FMasks;
};

// ---------------------------------------------------------------- application

class TApplication {
public:
    // Common controls, the rich edit library.
    void Initialize();
    // Shows the main form when ShowMainForm is set, then runs the message loop
    // until Terminate.
    void Run();
    // Ends the message loop as soon as the running handler returns.
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // What a handler raised, in a box titled with Title.
    void ShowException(const std::exception& E);

    bool ShowMainForm = true;
    TForm* MainForm = nullptr;
    std::string Title = "Ravek";

private:
    friend class TForm;
    std::vector<HWND> FForms;  // top-level form windows, for the dialog keys
    bool FTerminated = false;
};

extern TApplication Application;
