// One owner for every kind of handle, one for a reference on an object that
// counts its references, and a guard that runs a step when its scope ends.
// Platform-free: the kinds of the platform's handles are in base/Handles.h.
#pragma once

#include <utility>

// Holds at most one handle and lets it go exactly once: when the owner ends,
// when it is given another one, or when it is moved onto another owner.  The
// kind says what an empty owner holds and how a handle is let go:
//
//   struct TKind {
//       using THandle = ...;
//       static THandle None();         // what an empty owner holds
//       static bool Valid(THandle);    // false for every value that is no handle
//       void Free(THandle);            // lets a valid handle go
//   };
//
// Free may use state of the kind (the window a device context came from);
// such state travels with the handle when it moves.
template <class Kind> class TOwner : private Kind {
public:
    using THandle = typename Kind::THandle;

    TOwner() = default;
    explicit TOwner(THandle Handle, Kind State = Kind()) : Kind(std::move(State)), FHandle(Handle) {}
    TOwner(TOwner&& Other) noexcept : Kind(static_cast<Kind&&>(Other)), FHandle(Other.Release()) {}
    TOwner& operator=(TOwner&& Other) noexcept {
        if (this != &Other) {
            Reset();
            static_cast<Kind&>(*this) = static_cast<Kind&&>(Other);
            FHandle = Other.Release();
        }
        return *this;
    }
    TOwner(const TOwner&) = delete;
    TOwner& operator=(const TOwner&) = delete;
    ~TOwner() { Reset(); }

    THandle Get() const { return FHandle; }
    bool Valid() const { return Kind::Valid(FHandle); }

    // The handle is the caller's from now on; the owner is empty.
    THandle Release() { return std::exchange(FHandle, Kind::None()); }

    // Lets the held handle go and holds Handle instead (of the same kind
    // state).  Given the handle it holds, it keeps it.
    void Reset(THandle Handle = Kind::None()) {
        const THandle old = std::exchange(FHandle, Handle);
        if (old != Handle && Kind::Valid(old)) this->Free(old);
    }

    // For a platform call that hands its handle out through a pointer: what
    // is held is let go first.
    THandle* Receive() {
        Reset();
        return &FHandle;
    }

private:
    THandle FHandle = Kind::None();
};

// The Release of an interface of a reference-counted object (the component
// object model's IUnknown protocol: Release, QueryInterface).
template <class I> struct TInterfaceKind {
    using THandle = I*;
    static I* None() { return nullptr; }
    static bool Valid(I* Interface) { return Interface != nullptr; }
    static void Free(I* Interface) { Interface->Release(); }
};

// Holds one reference on an interface and gives it back once.  Only the
// protocol's member names are used, so the owner is platform-free like the
// others; the interfaces and their identifiers come from the user.
//   TInterface<IOleObject> object;
//   CoCreateInstance(..., IID_IOleObject, object.ReceiveVoid());
//   TInterface<IWebBrowser2> browser;
//   if (object.Query(IID_IWebBrowser2, browser)) browser->Stop();
template <class I> class TInterface : public TOwner<TInterfaceKind<I>> {
public:
    using TOwner<TInterfaceKind<I>>::TOwner;

    I* operator->() const { return this->Get(); }

    // Receive, for the calls that hand an interface out as an untyped
    // pointer (QueryInterface, the object-making calls).
    void** ReceiveVoid() { return reinterpret_cast<void**>(this->Receive()); }

    // Asks the object for another of its interfaces, which Into then holds
    // instead of what it held (Into may be this owner); true when the object
    // gave it.  A negative result is a failure in the protocol.
    template <class J, class Iid> bool Query(const Iid& Id, TInterface<J>& Into) const {
        TInterface<J> given;
        const bool ok = this->Valid() && !(this->Get()->QueryInterface(Id, given.ReceiveVoid()) < 0) && given.Valid();
        Into = std::move(given);
        return ok;
    }
};

// Runs Step when the scope ends, however it ends, unless dismissed first.
//   TScopeGuard restore([&] { Flag = false; });
template <class F> class TScopeGuard {
public:
    explicit TScopeGuard(F Step) : FStep(std::move(Step)) {}
    ~TScopeGuard() {
        if (FArmed) FStep();
    }
    TScopeGuard(const TScopeGuard&) = delete;
    TScopeGuard& operator=(const TScopeGuard&) = delete;

    void Dismiss() { FArmed = false; }

private:
    F FStep;
    bool FArmed = true;
};
