// The help window: the help document at an anchor, with a history to go
// back and forward in, the address line and "to the contents".
//
// The page is shown by the platform's web-browser control whenever the
// platform can show a page in it: the window makes the control and lets its
// first navigation decide (a document must appear).  Where it cannot (no
// control, or no page engine behind it), the window keeps a read-only text
// view of its own instead: the page's text with its line breaks, opened at
// the anchor's line, without pictures, formatting or links; there only web
// and mail addresses go to the user's own programs, anything else typed in
// the address line is refused with a beep.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "panel/UPS_HelpBrowser.h"
#include "panel/UPS_Modal.h"

// How the text view hands a web or mail address to the user's own programs
// (the shell's "open"); a test puts a recorder here.
using THelpOpenExternal = void (*)(HWND Owner, const std::string& Address);
extern THelpOpenExternal HelpOpenExternal;

// What a help window found out about the web-browser control.
enum TBrowserState {
    bsNoControl,  // the platform made no control: the text view
    bsUntried,    // made; the first page decides
    bsNoPage,     // made, but its first page brought no document: the text view
    bsShown,      // the control shows the pages
};

class THelpForm : public TModalForm {
public:
    // Made hidden and without owner; Slot (may be null) holds the form and is
    // set back to null when the form is destroyed.
    explicit THelpForm(THelpForm** Slot);
    ~THelpForm() override;

    // Shows File at Anchor: "file:///" + file + "#" + anchor, with "/" for
    // "\" and "%20" for blanks.
    void OpenPage(const std::string& File, const std::string& Anchor);

    // The page view's operations, on the control or on the text view.
    void Navigate(const std::string& Address);
    bool GoBack();
    bool GoForward();
    std::string LocationURL() const;
    TBrowserState BrowserState() const { return FBrowserState; }
    bool UsesBrowser() const { return FBrowser && FBrowserState == bsShown; }

    // The text view: the text shown, in code page 1251, and its first
    // visible line.
    std::string PageText() const;
    int FirstVisibleLine() const;
    int LineOfAnchor(const std::string& Anchor) const;

    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormDestroy(TObject* Sender);
    void sbBackClick(HWND Sender);
    void sbForwardClick(HWND Sender);
    void sbTopClick(HWND Sender);
    void sbHomeClick(HWND Sender);
    void sbStopClick(HWND Sender);
    void Button1Click(HWND Sender);
    void wbBrowserBeforeNavigate2(const std::wstring& URL);

protected:
    void DoClose(TCloseAction& Action) override;
    bool WindowMessage(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;

private:
    void PlaceAsNewWindow();
    void MakeBrowser();
    void BrowserNavigate(const std::wstring& Address);
    void TextNavigate(const std::string& Address);
    void Load(const std::string& Address);
    void Arrange(int ClientWidth, int ClientHeight);
    THelpForm** FSlot;
    std::unique_ptr<THelpBrowser> FBrowser;
    TBrowserState FBrowserState = bsNoControl;
    bool FProbing = false;
    // The text view's history and page.
    std::vector<std::string> FHistory;
    std::size_t FIndex = 0;  // of the page shown in FHistory
    std::string FLocation;
    std::map<std::string, std::size_t> FAnchors;  // wide character offsets
};
