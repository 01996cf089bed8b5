// The user's event rules: which rules a trigger runs, and the eight actions.
//
// A rule is copied before its action runs: an action may wait for the UPS and
// must never act on a list entry that changed meanwhile.
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "base/Shell.h"
#include "monitor/UPS_Obj.h"
#include "monitor/UPS_ObjPure.h"
#include "monitor/UPS_Rules.h"
#include "monitor/UPS_RulesWin.h"

namespace {

BOOL PlatformExitWindows(UINT Flags, DWORD Reason) { return ExitWindowsEx(Flags, Reason); }

using TSetSuspendState = BOOLEAN(WINAPI*)(BOOLEAN, BOOLEAN, BOOLEAN);

BOOLEAN PlatformSuspend(FARPROC Entry, BOOLEAN Hibernate, BOOLEAN Force, BOOLEAN DisableWakeEvent) {
    return reinterpret_cast<TSetSuspendState>(reinterpret_cast<void*>(Entry))(Hibernate, Force, DisableWakeEvent);
}

constexpr std::size_t ActionTextCapacity = 255;

// The stored command an akCommand rule names: its decimal identifier.  Text
// that is no number names 0; a negative number or one beyond the identifiers'
// range names no command at all.
bool CommandIdOf(std::string_view Text, uint32_t& Id) {
    std::string t = Trim(Text);
    if (t.size() > 1 && t[0] == '+' && t[1] != '-') t.erase(0, 1);
    long long value = 0;
    const char* end = t.data() + t.size();
    const auto [ptr, ec] = std::from_chars(t.data(), end, value);
    if (ec == std::errc::result_out_of_range) return false;
    if (ec != std::errc() || ptr != end || t.empty()) value = 0;
    if (value < 0 || value > std::numeric_limits<uint32_t>::max()) return false;
    Id = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

TMonitorExitWindows MonitorExitWindows = PlatformExitWindows;
TMonitorSuspend MonitorSuspend = PlatformSuspend;

// ---------------------------------------------------------------- triggers

void TPulvik::RunEvents(TEventKind Kind) {
    for (std::size_t i = 0; i < FEvents.size(); ++i) {
        const TEventRec event = FEvents[i];
        if (event.FEnabled != 0 && event.FKind == Kind) PerformAction(event);
    }
}

void TPulvik::RunStatusEvents(const TStatusRec& Old, uint16_t Fired) {
    if (FEventsSuspended) return;
    // One pass in list order, transition and expression rules interleaved.
    for (std::size_t i = 0; i < FEvents.size(); ++i) {
        const TEventRec event = FEvents[i];
        if (event.FEnabled == 0) continue;
        if (event.FKind <= ekUnBedBatt) {
            if (TransitionFired(Fired, event.FKind)) TryAction(event);
        } else if (event.FKind == ekExpression) {
            if (EvalExpression(Old, ExpandMacros(event.FExpression.Str(), false))) TryAction(event);
        }
    }
}

void TPulvik::TryAction(const TEventRec& Event) {
    if (Event.FReserved == 0) PerformAction(Event);
}

void TPulvik::TestEvent(uint32_t Id) {
    for (std::size_t i = FEvents.size(); i-- > 0;) {
        if (FEvents[i].FId == Id) {
            const TEventRec event = FEvents[i];
            PerformAction(event);
            return;
        }
    }
}

// ---------------------------------------------------------------- actions

void TPulvik::PerformAction(const TEventRec& Event) {
    switch (Event.FAction) {
    case akPowerOff:
        if (!ExitSystem(EWX_POWEROFF)) AddLog("Не удалось завершить работу системы.", lkError);
        break;
    case akForcePowerOff:
        if (!ExitSystem(EWX_POWEROFF | EWX_FORCE)) AddLog("Не удалось завершить работу системы.", lkError);
        break;
    case akHibernate:
        if (!Hibernate()) AddLog("Не удалось перевести систему в хибернейт.", lkError);
        break;
    case akHibernateOff:
        if (!Hibernate() && !ExitSystem(EWX_POWEROFF | EWX_FORCE))
            AddLog("Не удалось завершить работу системы после неудачной попытки перевода в хибернейт.", lkError);
        break;
    case akPopup: ShowBalloon(ExpandMacros(Event.FParameter.Str(), true)); break;
    case akExec: {
        std::string program, params;
        SplitCommandLine(ExpandMacros(Event.FParameter.Str(), true), program, params);
        const auto result = reinterpret_cast<INT_PTR>(ShellExecute1251(nullptr, program, params, SW_RESTORE));
        if (result <= 32) AddLog("Не удалось выполнить команду ОС.", lkError);
        break;
    }
    case akCommand: {
        uint32_t id = 0;
        if (!CommandIdOf(Event.FParameter.View(), id)) break;
        for (std::size_t i = FCommands.size(); i-- > 0;) {
            if (FCommands[i].FId == id) {
                const TCommandRec command = FCommands[i];
                if (!RunCommand(command)) AddLog("Не удалось выполнить команду UPS.", lkError);
                break;
            }
        }
        break;
    }
    case akMessage: AddLog(ExpandMacros(Event.FParameter.Str(), true).substr(0, ActionTextCapacity), lkUser); break;
    default: break;
    }
}

bool TPulvik::RunCommand(const TCommandRec& Command) {
    std::vector<uint8_t> data;
    // A text the command editor cannot have written goes nowhere.
    if (!HexTextToBytes(Command.FParameter.View(), data)) return false;
    uint8_t answer[256];
    uint32_t answered = 0;
    return Execute(static_cast<TCommandCode>(Command.FCode), data.data(), static_cast<uint32_t>(data.size()), answer,
                   sizeof answer, &answered);
}

// ---------------------------------------------------------------- texts and expressions

std::string TPulvik::ExpandMacros(const std::string& Text, bool Formatted) {
    return ::ExpandMacros(Text, Formatted, FStatus, Formatted ? GetUserLocale() : TUserLocale{});
}

bool TPulvik::EvalExpression(const TStatusRec& Old, const std::string& Expression) {
    return ::EvalExpression(Old, FStatus, Expression);
}

bool TPulvik::CompareValues(TExprOp Op, float Value, float Threshold) { return ::CompareValues(Op, Value, Threshold); }

void TPulvik::SplitCommandLine(const std::string& Line, std::string& Program, std::string& Params) {
    ::SplitCommandLine(Line, Program, Params);
}

// ---------------------------------------------------------------- power

bool TPulvik::EnableShutdownPrivilege() {
    TKernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Receive())) return false;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    const bool ok = LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid) &&
                    AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr);
    return ok;
}

bool TPulvik::ExitSystem(UINT Flags) { return EnableShutdownPrivilege() && MonitorExitWindows(Flags, 0); }

bool TPulvik::Hibernate() {
    if (!EnableShutdownPrivilege()) return false;
    const TLibrary library(LoadLibraryA("powrprof.dll"));
    if (!library.Valid()) return false;
    const FARPROC entry = GetProcAddress(library.Get(), "SetSuspendState");
    return entry && MonitorSuspend(entry, TRUE, TRUE, TRUE);
}
