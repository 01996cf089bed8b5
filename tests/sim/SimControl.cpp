#include "tests/sim/SimControl.h"

#include <cstdlib>

#include "tests/common/ProcessTestUtil.h"
#include "tests/sim/SimProtocol.h"

namespace {
LONG g_count = 0;
}

TUpsSim::TUpsSim(std::string name) : FName(std::move(name)) {
    if (FName.empty()) {
        FName = "T";
        FName += std::to_string(GetCurrentProcessId());
        FName += "_";
        FName += std::to_string(InterlockedIncrement(&g_count));
    }
}

TUpsSim::~TUpsSim() { Stop(); }

bool TUpsSim::Start(const std::string& scenarioFile) {
    std::string cmd = "\"";
    cmd += BinFolder();
    cmd += "UpsSim.exe\" /Name:";
    cmd += FName;
    cmd += " /Parent:";
    cmd += std::to_string(GetCurrentProcessId());
    if (!scenarioFile.empty()) cmd += " \"/Scenario:" + scenarioFile + "\"";
    FProcess = StartCommand(cmd, CREATE_NO_WINDOW);
    if (!FProcess.hProcess) return false;
    for (int i = 0; i < 200; ++i) {
        std::string reply;
        if (sim::Transact(FName, "PING", reply, 200) && sim::ReplyOk(reply)) return true;
        if (WaitForSingleObject(FProcess.hProcess, 50) == WAIT_OBJECT_0) break;
    }
    Stop();
    return false;
}

void TUpsSim::Stop() {
    if (!FProcess.hProcess) return;
    std::string reply;
    sim::Transact(FName, "QUIT", reply, 1000);
    if (WaitForSingleObject(FProcess.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(FProcess.hProcess, 1);
    CloseHandle(FProcess.hProcess);
    CloseHandle(FProcess.hThread);
    FProcess = {};
}

void TUpsSim::UseInThisProcess() const { SetEnvironmentVariableA(sim::kNameVariable, FName.c_str()); }

std::string TUpsSim::Cmd(const std::string& request) const {
    std::string reply;
    if (!sim::Transact(FName, request, reply)) return "ERR simulator " + FName + " not reachable\n";
    return reply;
}

bool TUpsSim::Ok(const std::string& request) const { return sim::ReplyOk(Cmd(request)); }

std::string TUpsSim::Value(const std::string& request) const {
    std::string r = Cmd(request);
    if (!sim::ReplyOk(r)) return "";
    r = r.substr(0, r.find('\n'));
    return r.size() > 3 ? r.substr(3) : "";
}

int TUpsSim::Number(const std::string& request) const { return std::atoi(Value(request).c_str()); }
