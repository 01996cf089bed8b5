/*
 * Hosts the web-browser control in a child window. TSite is the container's single COM object; the
 * constructor starts OLE, makes the window and the control, activates it in place and connects the
 * event sink, and Release undoes these steps in reverse order. Navigation events set FCompleted
 * and FFailed only for the top browser, which WaitForDocument polls while it pumps messages, and
 * BeforeNavigate2 addresses go to the caller's callback. A message hook on the thread, set with
 * the first browser and removed with the last, lets each control translate keys before the dialog
 * manager sees them.
 */
#include "panel/UPS_HelpBrowser.h"

#include <exdisp.h>
#include <exdispid.h>
#include <ocidl.h>
#include <ole2.h>
#include <oleidl.h>

#include <algorithm>
#include <vector>

#include "base/BStr.h"
#include "base/SysUtils.h"

namespace {

// Registered once per process; later browsers find the class already present.
const wchar_t HostClass[] = L"THelpBrowserHost";

// A VARIANT as the control hands it: by value or by reference, as a string.
std::wstring VariantText(const VARIANT* V) {
    while (V && V_VT(V) == (VT_BYREF | VT_VARIANT)) V = V_VARIANTREF(V);
    if (!V) return {};
    if (V_VT(V) == VT_BSTR) return BStrText(V_BSTR(V));
    if (V_VT(V) == (VT_BYREF | VT_BSTR) && V_BSTRREF(V)) return BStrText(*V_BSTRREF(V));
    return {};
}

// The same COM object: compared by their IUnknown.
bool SameObject(IUnknown* A, IUnknown* B) {
    // Interface pointers of one object may differ, so both are reduced to IUnknown before the
    // comparison; a null pointer never counts as the same object.
    if (!A || !B) return false;
    TInterface<IUnknown> a, b;
    A->QueryInterface(IID_IUnknown, a.ReceiveVoid());
    B->QueryInterface(IID_IUnknown, b.ReceiveVoid());
    return a.Valid() && a.Get() == b.Get();
}

// The control's first argument of its navigation events: the browser (or
// frame) the event is about.
IUnknown* EventSource(DISPPARAMS* Params) {
    if (!Params || Params->cArgs == 0) return nullptr;
    // DISPPARAMS holds the arguments in reverse order, so the first argument is the last element.
    const VARIANT& v = Params->rgvarg[Params->cArgs - 1];
    if (V_VT(&v) == VT_DISPATCH) return V_DISPATCH(&v);
    if (V_VT(&v) == (VT_BYREF | VT_DISPATCH) && V_DISPATCHREF(&v)) return *V_DISPATCHREF(&v);
    return nullptr;
}

// Live browsers of this thread, for the keys of their pages.
std::vector<THelpBrowser*>& Browsers() {
    // Browsers add themselves at the end of a successful construction and remove themselves in the
    // destructor.
    static std::vector<THelpBrowser*> list;
    return list;
}
HHOOK KeyHook = nullptr;

// Keys reach the page's window through the application's message loop; the
// control must see them first, as it would in any container, or the dialog
// manager takes tab and the arrows for the form.
LRESULT CALLBACK GetMessageHook(int Code, WPARAM WParam, LPARAM LParam) {
    auto* msg = reinterpret_cast<MSG*>(LParam);
    // Only key messages that are being taken off the queue are offered, not ones merely peeked at.
    if (Code == HC_ACTION && WParam == PM_REMOVE && msg && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        for (THelpBrowser* b : Browsers()) {
            // The browser whose window contains the target window gets the key; one that handles
            // it turns the message into WM_NULL, so the loop dispatches nothing.
            if (msg->hwnd && IsChild(b->Handle(), msg->hwnd) && b->TranslateAccelerator(*msg)) {
                msg->message = WM_NULL;
                break;
            }
        }
    }
    // The hook always passes the call on, handled or not.
    return CallNextHookEx(KeyHook, Code, WParam, LParam);
}

}  // namespace

// The container's side of the conversation with the control: one object for
// the client site, the in-place site, the in-place frame and the event sink.
class THelpBrowser::TSite : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame, public IDispatch {
public:
    explicit TSite(THelpBrowser* Owner) : FOwner(Owner) {}
    // After Detach the site still answers the control but reports no window and refuses in-place
    // activation.
    void Detach() { FOwner = nullptr; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID Iid, void** Out) override {
        if (!Out) return E_POINTER;
        *Out = nullptr;
        // One object serves all four roles; IOleWindow is answered by the in-place site's view,
        // which shares GetWindow with the frame's.
        if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IOleClientSite))
            *Out = static_cast<IOleClientSite*>(this);
        else if (IsEqualIID(Iid, IID_IOleWindow) || IsEqualIID(Iid, IID_IOleInPlaceSite))
            *Out = static_cast<IOleInPlaceSite*>(this);
        else if (IsEqualIID(Iid, IID_IOleInPlaceUIWindow) || IsEqualIID(Iid, IID_IOleInPlaceFrame))
            *Out = static_cast<IOleInPlaceFrame*>(this);
        else if (IsEqualIID(Iid, IID_IDispatch) || IsEqualIID(Iid, DIID_DWebBrowserEvents2))
            *Out = static_cast<IDispatch*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++FRefs; }
    // The count starts at 1, the reference that FSite holds; the object deletes itself when the
    // last is released.
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG n = --FRefs;
        if (n == 0) delete this;
        return n;
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** Out) override {
        if (Out) *Out = nullptr;
        return E_NOTIMPL;
    }
    // No container is offered, so the control sees no siblings.
    STDMETHODIMP GetContainer(IOleContainer** Out) override {
        if (Out) *Out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (both the site's and the frame's)
    STDMETHODIMP GetWindow(HWND* Out) override {
        if (!Out) return E_POINTER;
        *Out = FOwner ? FOwner->FWnd : nullptr;
        // E_FAIL once detached or before the window exists.
        return *Out ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return FOwner ? S_OK : S_FALSE; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** Frame, IOleInPlaceUIWindow** Doc, LPRECT PosRect, LPRECT ClipRect,
                                  LPOLEINPLACEFRAMEINFO Info) override {
        if (!Frame || !Doc || !PosRect || !ClipRect || !Info) return E_POINTER;
        *Frame = static_cast<IOleInPlaceFrame*>(this);
        AddRef();
        *Doc = nullptr;
        const HWND wnd = FOwner ? FOwner->FWnd : nullptr;
        RECT r{};
        if (wnd) GetClientRect(wnd, &r);
        *PosRect = r;
        *ClipRect = r;
        Info->cb = sizeof(OLEINPLACEFRAMEINFO);
        Info->fMDIApp = FALSE;
        // The frame window is the top-level window that contains the host.
        Info->hwndFrame = wnd ? GetAncestor(wnd, GA_ROOT) : nullptr;
        Info->haccel = nullptr;
        Info->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
    STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow and IOleInPlaceFrame: the form has no menus, tool
    // bars or status line to lend.
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    // The frame has no accelerators of its own; keys reach the control through the message hook.
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IDispatch: the control's events (DWebBrowserEvents2).
    STDMETHODIMP GetTypeInfoCount(UINT* Count) override {
        if (Count) *Count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** Out) override {
        if (Out) *Out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Every call returns S_OK; events are passed on only while an owner is attached.
    STDMETHODIMP Invoke(DISPID Id, REFIID, LCID, WORD, DISPPARAMS* Params, VARIANT*, EXCEPINFO*, UINT*) override {
        // Nothing may unwind into the control's frames.
        try {
            if (FOwner) FOwner->OnNavigationEvent(Id, Params);
        } catch (...) {
        }
        return S_OK;
    }

private:
    // Private: the object is freed only by Release.
    virtual ~TSite() = default;
    THelpBrowser* FOwner;
    ULONG FRefs = 1;
};

THelpBrowser::THelpBrowser(HWND Parent, const RECT& Bounds, TBeforeNavigate OnBeforeNavigate)
    : FOnBeforeNavigate(std::move(OnBeforeNavigate)) {
    try {
        // Also succeeds, with S_FALSE, when OLE is already running on the thread; every success
        // needs its OleUninitialize, which FOleReady makes Release call.
        const HRESULT init = OleInitialize(nullptr);
        if (FAILED(init)) throw Exception("OLE cannot be started on this thread");
        FOleReady = true;

        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        if (!GetClassInfoExW(instance, HostClass, &wc)) {
            wc.lpfnWndProc = &THelpBrowser::WndProc;
            wc.hInstance = instance;
            wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            wc.lpszClassName = HostClass;
            if (!RegisterClassExW(&wc)) throw Exception("The browser's window class cannot be registered");
        }
        FWnd = CreateWindowExW(0, HostClass, L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP,
                               Bounds.left, Bounds.top, Bounds.right - Bounds.left, Bounds.bottom - Bounds.top, Parent,
                               nullptr, instance, nullptr);
        if (!FWnd) throw Exception("The browser's window cannot be made");
        // Lets WndProc find this object; Release clears it before destroying the window.
        SetWindowLongPtrW(FWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

        // FSite keeps the reference the site starts with.
        FSite.Reset(new TSite(this));
        IOleClientSite* const site = FSite.Get();
        if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                    FObject.ReceiveVoid())) ||
            !FObject.Valid())
            throw Exception("The web-browser control cannot be made");
        if (FAILED(FObject->SetClientSite(site))) throw Exception("The web-browser control takes no site");
        // The control is marked as contained, as in-place objects need.
        OleSetContainedObject(FObject.Get(), TRUE);
        RECT r{};
        GetClientRect(FWnd, &r);
        // The control is activated in place over the host's whole client area.
        if (FAILED(FObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, FWnd, &r)))
            throw Exception("The web-browser control cannot be shown in place");
        // The browser interface is required; the active object below is optional, and without it
        // no key is translated.
        if (!FObject.Query(IID_IWebBrowser2, FBrowser)) throw Exception("The control is no web browser");
        FObject.Query(IID_IOleInPlaceActiveObject, FActive);

        TInterface<IConnectionPointContainer> points;
        if (FObject.Query(IID_IConnectionPointContainer, points)) {
            // A failed Advise drops the connection point, so the check below throws.
            if (SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, FEvents.Receive())) && FEvents.Valid() &&
                FAILED(FEvents->Advise(static_cast<IDispatch*>(FSite.Get()), &FCookie)))
                FEvents.Reset();
        }
        // The address line must follow every navigation.
        if (!FEvents.Valid()) throw Exception("The web-browser control reports no navigation");
        SetBounds(Bounds);
    } catch (...) {
        // Whatever was made so far is undone before the exception goes on.
        Release();
        throw;
    }
    // The hook is set only after a full success, so a failed browser never enters the list.
    if (Browsers().empty() && !KeyHook)
        KeyHook = SetWindowsHookExW(WH_GETMESSAGE, &GetMessageHook, nullptr, GetCurrentThreadId());
    Browsers().push_back(this);
}

THelpBrowser::~THelpBrowser() {
    auto& list = Browsers();
    // The hook goes with the last browser of the list.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (list.empty() && KeyHook) {
        UnhookWindowsHookEx(KeyHook);
        KeyHook = nullptr;
    }
    Release();
}

void THelpBrowser::Release() {
    // The site is detached first, so calls from the control during teardown find no owner.
    if (FSite.Valid()) FSite->Detach();
    if (FEvents.Valid()) {
        FEvents->Unadvise(FCookie);
        FEvents.Reset();
    }
    FActive.Reset();
    if (FBrowser.Valid()) {
        FBrowser->Stop();
        FBrowser.Reset();
    }
    // The control is closed without saving and loses its site before the reference is dropped.
    if (FObject.Valid()) {
        FObject->Close(OLECLOSE_NOSAVE);
        FObject->SetClientSite(nullptr);
        FObject.Reset();
    }
    FSite.Reset();
    // The user data is cleared before the window is destroyed, so WndProc ignores any later
    // message.
    if (FWnd) {
        SetWindowLongPtrW(FWnd, GWLP_USERDATA, 0);
        DestroyWindow(FWnd);
        FWnd = nullptr;
    }
    // Each step is guarded and reset, so a second call does nothing.
    if (FOleReady) {
        OleUninitialize();
        FOleReady = false;
    }
}

LRESULT CALLBACK THelpBrowser::WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    // Null before the constructor sets the user data and after Release clears it.
    auto* self = reinterpret_cast<THelpBrowser*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
    if (Msg == WM_SETFOCUS && self && self->FObject.Valid() && self->FSite.Valid()) {
        // The dialog manager tabs to this window: the page takes the focus.
        RECT r{};
        GetClientRect(Wnd, &r);
        self->FObject->DoVerb(OLEIVERB_UIACTIVATE, nullptr, self->FSite.Get(), 0, Wnd, &r);
        return 0;
    }
    // The control follows each change of the host's size.
    if (Msg == WM_SIZE && self && self->FObject.Valid()) {
        TInterface<IOleInPlaceObject> inplace;
        if (self->FObject.Query(IID_IOleInPlaceObject, inplace)) {
            RECT r{0, 0, LOWORD(LParam), HIWORD(LParam)};
            inplace->SetObjectRects(&r, &r);
        }
        return 0;
    }
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

void THelpBrowser::SetBounds(const RECT& Bounds) {
    if (!FWnd) return;
    // A rectangle with negative width or height gives a size of 0.
    SetWindowPos(FWnd, nullptr, Bounds.left, Bounds.top, std::max(0L, Bounds.right - Bounds.left),
                 std::max(0L, Bounds.bottom - Bounds.top), SWP_NOZORDER | SWP_NOACTIVATE);
}

bool THelpBrowser::Navigate(const std::wstring& Address) {
    if (!FBrowser.Valid()) return false;
    // The flags are reset first, so WaitForDocument sees only this navigation.
    FCompleted = FFailed = false;
    const TBStr url = NewBStr(Address);
    if (!url.Valid()) return false;
    VARIANT zero;
    VariantInit(&zero);
    V_VT(&zero) = VT_I4;
    V_I4(&zero) = 0;
    // The optional arguments are passed as the integer 0.
    VARIANT flags = zero, frame = zero, post = zero, headers = zero;
    const HRESULT hr = FBrowser->Navigate(url.Get(), &flags, &frame, &post, &headers);
    // A navigation that cannot start counts as failed, which ends a following wait at once.
    if (FAILED(hr)) FFailed = true;
    return SUCCEEDED(hr);
}

bool THelpBrowser::GoBack() { return FBrowser.Valid() && SUCCEEDED(FBrowser->GoBack()); }

bool THelpBrowser::GoForward() { return FBrowser.Valid() && SUCCEEDED(FBrowser->GoForward()); }

void THelpBrowser::Stop() {
    if (FBrowser.Valid()) FBrowser->Stop();
}

std::wstring THelpBrowser::LocationURL() const {
    if (!FBrowser.Valid()) return {};
    TBStr url;
    // Empty when the address cannot be read.
    if (FAILED(FBrowser->get_LocationURL(url.Receive()))) return {};
    return BStrText(url.Get());
}

bool THelpBrowser::HasDocument() const {
    if (!FBrowser.Valid()) return false;
    TInterface<IDispatch> doc;
    return SUCCEEDED(FBrowser->get_Document(doc.Receive())) && doc.Valid();
}

bool THelpBrowser::WaitForDocument(DWORD Timeout) {
    // GetTickCount64 does not wrap, so the end can be compared directly.
    const ULONGLONG end = GetTickCount64() + Timeout;
    for (;;) {
        // A document is checked first, so a completion that left a document still counts as
        // success; completion or failure without one returns false.
        if (HasDocument()) return true;
        if (FFailed || FCompleted) return false;
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return false;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE | PM_QS_PAINT)) {
            // A quit message taken here is posted again and ends the wait.
            if (m.message == WM_QUIT) {
                // The application's end is for its own loop to see.
                PostQuitMessage(static_cast<int>(m.wParam));
                return false;
            }
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        // Sleeps until new messages arrive, at most 20 ms and never past the end; a timeout of 100
        // thus returns after about five slices.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)),
                                    QS_POSTMESSAGE | QS_SENDMESSAGE | QS_PAINT | QS_TIMER, 0);
    }
}

bool THelpBrowser::TranslateAccelerator(MSG& Msg) {
    // S_OK means the control used the key; any other result leaves it to the normal loop.
    return FActive.Valid() && FActive->TranslateAccelerator(&Msg) == S_OK;
}

void THelpBrowser::OnNavigationEvent(DISPID Id, DISPPARAMS* Params) {
    IUnknown* source = EventSource(Params);
    // An event without a source is taken as the top browser's; frame events do not change the
    // flags.
    const bool top = !source || SameObject(source, FBrowser.Get());
    switch (Id) {
    case DISPID_BEFORENAVIGATE2:
        // Every BeforeNavigate2, frames included, reaches the callback; the address is the second
        // argument.
        if (Params && Params->cArgs >= 2 && FOnBeforeNavigate)
            FOnBeforeNavigate(VariantText(&Params->rgvarg[Params->cArgs - 2]));
        break;
    case DISPID_DOCUMENTCOMPLETE:
        if (top) FCompleted = true;
        break;
    case DISPID_NAVIGATEERROR:
        if (top) FFailed = true;
        break;
    default: break;
    }
}
