#include "shared/UPS_Access.h"

#include "base/Handles.h"

std::vector<BYTE> ProcessUserSid() {
    TKernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return {};
    std::vector<BYTE> user;
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> info(size);
    if (size && GetTokenInformation(token.Get(), TokenUser, info.data(), size, &size)) {
        const PSID sid = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
        if (IsValidSid(sid)) {
            const auto* p = static_cast<const BYTE*>(sid);
            user.assign(p, p + GetLengthSid(sid));
        }
    }
    return user;
}

std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE Type) {
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!CreateWellKnownSid(Type, nullptr, sid.data(), &size)) return {};
    sid.resize(size);
    return sid;
}

TOwnAccess::TOwnAccess(DWORD Full, DWORD Read, BYTE Inherit) {
    struct Entry {
        std::vector<BYTE> sid;
        DWORD mask;
    };
    std::vector<Entry> entries = {{ProcessUserSid(), Full},
                                  {WellKnownSid(WinBuiltinAdministratorsSid), Full},
                                  {WellKnownSid(WinLocalSystemSid), Full}};
    if (Read) entries.push_back({WellKnownSid(WinBuiltinUsersSid), Read});
    DWORD size = sizeof(ACL);
    for (const Entry& e : entries) {
        if (e.sid.empty()) return;
        size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + static_cast<DWORD>(e.sid.size());
    }
    FAcl.assign((size + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
    if (!InitializeAcl(Acl(), size, ACL_REVISION)) return;
    for (Entry& e : entries)
        if (!AddAccessAllowedAceEx(Acl(), ACL_REVISION, Inherit, e.mask, e.sid.data())) return;
    FValid = InitializeSecurityDescriptor(&FDescriptor, SECURITY_DESCRIPTOR_REVISION) &&
             SetSecurityDescriptorDacl(&FDescriptor, TRUE, Acl(), FALSE) &&
             SetSecurityDescriptorControl(&FDescriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
}
