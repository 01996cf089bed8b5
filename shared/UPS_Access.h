// Who may reach the monitor's files and pipe: the user the program runs as,
// the administrators and the system get full control; other users of the PC,
// where a list says so, may only read. Both programs run actions, commands
// and power-offs on what they read from the data folder and the pipe, so
// neither may be writable by anyone else.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// An access list, and a security descriptor holding it, that nothing from
// above is inherited into: full control (Full) for this process's user, the
// administrators and the system, and Read for the local users unless Read is
// 0. Every entry carries the inheritance flags Inherit.
class TOwnAccess {
public:
    TOwnAccess(DWORD Full, DWORD Read, BYTE Inherit);
    TOwnAccess(const TOwnAccess&) = delete;
    TOwnAccess& operator=(const TOwnAccess&) = delete;

    // False when a part of it could not be made; nothing may then be set.
    bool Valid() const { return FValid; }
    PACL Acl() { return reinterpret_cast<PACL>(FAcl.data()); }
    PSECURITY_DESCRIPTOR Descriptor() { return &FDescriptor; }

private:
    std::vector<DWORD> FAcl;  // DWORD-aligned, as an ACL must be
    SECURITY_DESCRIPTOR FDescriptor{};
    bool FValid = false;
};

// The SIDs the lists name, as the platform gives them: this process's user,
// BUILTIN\Administrators, LOCAL SYSTEM and BUILTIN\Users. Empty on failure.
std::vector<BYTE> ProcessUserSid();
std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE Type);
