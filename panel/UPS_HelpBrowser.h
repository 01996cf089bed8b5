// The platform's web-browser control hosted in a child window of the help
// form: a small OLE container of our own (client site, in-place site and
// frame) and a sink for the control's navigation events.
//
// Making the control is not enough to show pages: the page engine behind it
// may be missing.  WaitForDocument tells whether a navigation really ended in
// a document.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <string>

#include "base/Owner.h"

struct IWebBrowser2;
struct IOleObject;
struct IOleInPlaceActiveObject;
struct IConnectionPoint;

class THelpBrowser {
public:
    // Gets every address the control is about to load, whoever started the
    // navigation (the panel or a link in the page).
    using TBeforeNavigate = std::function<void(const std::wstring& URL)>;

    // The control, in place in a new hidden child window of Parent at Bounds
    // (client coordinates of Parent).  Raises Exception when the platform
    // cannot make or host it.
    THelpBrowser(HWND Parent, const RECT& Bounds, TBeforeNavigate OnBeforeNavigate);
    ~THelpBrowser();
    THelpBrowser(const THelpBrowser&) = delete;
    THelpBrowser& operator=(const THelpBrowser&) = delete;

    HWND Handle() const { return FWnd; }
    void SetBounds(const RECT& Bounds);

    // Navigate with the four optional arguments all the integer 0.
    bool Navigate(const std::wstring& Address);
    bool GoBack();
    bool GoForward();
    void Stop();
    // The address of the document shown (empty when none).
    std::wstring LocationURL() const;
    // Whether the control holds a document object now.
    bool HasDocument() const;

    // Runs the thread's posted and sent messages (no input, which waits in
    // its queue) until the navigation started last has a document, has
    // failed, or Timeout milliseconds have passed; true when it has a
    // document.
    bool WaitForDocument(DWORD Timeout);

    // Keys for the page (tab, arrows, copy, ...) that the dialog manager would
    // otherwise take; true when the control used the message.
    bool TranslateAccelerator(MSG& Msg);

private:
    class TSite;
    // The control's events, through the site object.
    void OnNavigationEvent(DISPID Id, DISPPARAMS* Params);
    static LRESULT CALLBACK WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
    void Release();

    HWND FWnd = nullptr;
    bool FOleReady = false;
    // Given back in a fixed order by Release, before OLE ends on the thread.
    TInterface<TSite> FSite;
    TInterface<IOleObject> FObject;
    TInterface<IWebBrowser2> FBrowser;
    TInterface<IOleInPlaceActiveObject> FActive;
    TInterface<IConnectionPoint> FEvents;
    DWORD FCookie = 0;
    TBeforeNavigate FOnBeforeNavigate;
    // Of the navigation started last.
    bool FCompleted = false, FFailed = false;
};
