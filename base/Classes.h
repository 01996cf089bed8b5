// Root object and method-pointer events of the class-library layer.
#pragma once

#include <cstddef>

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// A method pointer: an object and the code to call on it.  Two events are the
// same handler when their code pointers are equal, whatever object they carry,
// which is what callers that re-point handlers "by code" rely on.  The code
// pointer is a thunk instantiated once per bound member function, so it is
// unique to that member.
template <class Sig> class TEvent;

template <class R, class... A> class TEvent<R(A...)> {
public:
    using Thunk = R (*)(void*, A...);

    TEvent() = default;
    TEvent(std::nullptr_t) {}

    // Bind a member function: TEvent<void(TObject*)>::Of<&TFoo::Bar>(foo).
    template <auto Method, class C> static TEvent Of(C* obj) {
        TEvent e;
        e.FData = obj;
        e.FCode = &MemberThunk<C, Method>;
        return e;
    }
    // Bind a free function (no object).
    template <R (*Fn)(A...)> static TEvent Of() {
        TEvent e;
        e.FCode = &FreeThunk<Fn>;
        return e;
    }

    explicit operator bool() const { return FCode != nullptr; }
    R operator()(A... args) const { return FCode(FData, args...); }

    Thunk Code() const { return FCode; }
    void* Data() const { return FData; }
    // Same code pointer: the test the HID controller's setters make.
    bool SameCode(const TEvent& o) const { return FCode == o.FCode; }
    bool operator==(const TEvent& o) const { return FCode == o.FCode && FData == o.FData; }

private:
    template <class C, auto Method> static R MemberThunk(void* obj, A... args) {
        return (static_cast<C*>(obj)->*Method)(args...);
    }
    template <R (*Fn)(A...)> static R FreeThunk(void*, A... args) { return Fn(args...); }

    void* FData = nullptr;
    Thunk FCode = nullptr;
};

using TNotifyEvent = TEvent<void(TObject*)>;
