// The help window: the help document at an anchor, with a history to go
// back and forward in, the address line and "to the contents".
//
// The page view is a read-only text view of our own: the page's text with
// its line breaks, opened at the anchor's line.  Pictures, formatting and
// links inside the page are not shown; addresses of other schemes than
// "file:" go to the user's own browser.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "UPS_Modal.h"

class THelpForm : public TModalForm {
public:
    // Made hidden and without owner; Slot (may be null) holds the form and is
    // set back to null when the form is destroyed.
    explicit THelpForm(THelpForm** Slot);
    ~THelpForm() override;

    // Shows File at Anchor: "file:///" + file + "#" + anchor, with "/" for
    // "\" and "%20" for blanks.
    void OpenPage(const std::string& File, const std::string& Anchor);

    // The page view's operations.
    void Navigate(const std::string& Address);
    bool GoBack();
    bool GoForward();
    const std::string& LocationURL() const { return FLocation; }
    // The text shown, in code page 1251, and its first visible line.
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
    void wbBrowserBeforeNavigate2(const std::string& URL);

protected:
    void DoClose(TCloseAction& Action) override;
    bool WindowMessage(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;

private:
    void Load(const std::string& Address);
    void Arrange(int ClientWidth, int ClientHeight);
    THelpForm** FSlot;
    std::vector<std::string> FHistory;
    std::size_t FIndex = 0;  // of the page shown in FHistory
    std::string FLocation;
    std::map<std::string, std::size_t> FAnchors;  // wide character offsets
};
