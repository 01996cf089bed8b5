// An access list as the tests compare it: each allowed entry by whom it names
// ("user" for this process's user, "BA" administrators, "SY" the system,
// "BU" local users, "WD" everyone, else the SID's text), its rights and its
// inheritance flags.
#pragma once

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <ostream>
#include <string>
#include <vector>

#include "shared/UPS_Access.h"

struct TAllowed {
    std::string who;
    DWORD mask;
    BYTE flags;
    bool operator==(const TAllowed&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TAllowed& a) {
    return os << "{" << a.who << " " << std::hex << a.mask << " " << int{a.flags} << std::dec << "}";
}

struct TReadList {
    bool read = false;         // the list could be read at all
    bool isProtected = false;  // nothing inherited from above
    std::vector<TAllowed> allowed;
    int denied = 0;  // entries of any other kind
};

inline std::string WhoIs(PSID sid) {
    const struct {
        std::vector<BYTE> sid;
        const char* name;
    } known[] = {{ProcessUserSid(), "user"},
                 {WellKnownSid(WinBuiltinAdministratorsSid), "BA"},
                 {WellKnownSid(WinLocalSystemSid), "SY"},
                 {WellKnownSid(WinBuiltinUsersSid), "BU"},
                 {WellKnownSid(WinWorldSid), "WD"},
                 {WellKnownSid(WinAuthenticatedUserSid), "AU"}};
    for (const auto& k : known)
        if (!k.sid.empty() && EqualSid(sid, const_cast<BYTE*>(k.sid.data()))) return k.name;
    LPSTR text = nullptr;
    std::string s = "?";
    if (ConvertSidToStringSidA(sid, &text)) {
        s = text;
        LocalFree(text);
    }
    return s;
}

inline TReadList ListOf(PSECURITY_DESCRIPTOR sd, PACL dacl) {
    TReadList r;
    r.read = true;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (GetSecurityDescriptorControl(sd, &control, &revision)) r.isProtected = control & SE_DACL_PROTECTED;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) continue;
        if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            ++r.denied;
            continue;
        }
        auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
        r.allowed.push_back({WhoIs(&allowed->SidStart), allowed->Mask, ace->AceFlags});
    }
    return r;
}

// The list of a file or folder, or of an open object (a pipe's handle).
inline TReadList ListOfFile(const std::string& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &sd) != ERROR_SUCCESS)
        return {};
    TReadList r = ListOf(sd, dacl);
    LocalFree(sd);
    return r;
}
inline TReadList ListOfHandle(HANDLE h) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(h, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd) !=
        ERROR_SUCCESS)
        return {};
    TReadList r = ListOf(sd, dacl);
    LocalFree(sd);
    return r;
}

// Any right that changes the object, its list or its owner.
constexpr DWORD AnyWrite = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                           FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// As far as a platform keeps a list of the data folder (Wine keeps it as the
// Unix mode bits, which know no administrators or users): this user has full
// control, and nobody but the user, the administrators and the system may
// change anything.  Empty when so, else what is wrong.
inline std::string OnlyOwnersWrite(const TReadList& r) {
    if (!r.read) return "the list cannot be read";
    if (r.denied) return "entries other than allowed ones";
    bool userFull = false;
    for (const TAllowed& a : r.allowed) {
        const bool owner = a.who == "user" || a.who == "BA" || a.who == "SY";
        if (!owner && (a.mask & AnyWrite)) return a.who + " may write";
        if (a.who == "user" && (a.mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS) userFull = true;
    }
    return userFull ? "" : "the user lacks full control";
}

// A file or folder as an older version left it: Everyone may do anything,
// and a folder passes that on.
inline bool OpenToEveryone(const std::string& path) {
    const DWORD attr = GetFileAttributesA(path.c_str());
    EXPLICIT_ACCESS_A access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)
                                ? SUB_CONTAINERS_AND_OBJECTS_INHERIT
                                : NO_INHERITANCE;
    std::vector<BYTE> world = WellKnownSid(WinWorldSid);
    BuildTrusteeWithSidA(&access.Trustee, world.data());
    PACL acl = nullptr;
    if (SetEntriesInAclA(1, &access, nullptr, &acl) != ERROR_SUCCESS) return false;
    const bool ok = SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                          nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
    LocalFree(acl);
    return ok;
}
