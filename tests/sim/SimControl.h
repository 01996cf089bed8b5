// Test-side handle on a simulated UPS bridge: starts UpsSim.exe (found beside
// the running program) under a name of its own, sends it commands, and ends
// it.  The simulator also ends by itself when the test program ends.
#pragma once

#include <windows.h>

#include <string>

class TUpsSim {
public:
    // An empty name picks one unique to this process.
    explicit TUpsSim(std::string name = "");
    ~TUpsSim();
    TUpsSim(const TUpsSim&) = delete;
    TUpsSim& operator=(const TUpsSim&) = delete;

    // Starts the simulator and waits until it answers; false when it cannot.
    bool Start(const std::string& scenarioFile = "");
    void Stop();
    // Makes the stand-in libraries of this process talk to this simulator.
    void UseInThisProcess() const;

    // Sends one request (one or more command lines); the reply, "ERR ..." when
    // the simulator cannot be reached.
    std::string Cmd(const std::string& request) const;
    // True when the reply begins with OK.
    bool Ok(const std::string& request) const;
    // The text after "OK " of a one-line reply ("" on error).
    std::string Value(const std::string& request) const;
    int Number(const std::string& request) const;

    const std::string& Name() const { return FName; }
    std::string Path(const std::string& id) const { return Value("PATH " + id); }
    int Handles(const std::string& id) const { return Number("HANDLES " + id); }

private:
    std::string FName;
    PROCESS_INFORMATION FProcess{};
};
