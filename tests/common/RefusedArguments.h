// Arguments an exchange refuses before anything is sent: the byte planner
// refuses them, and the monitor's exchange stops after its header line.
#pragma once

#include <cstdint>

#include "shared/UPS_Types.h"

struct TRefusedArguments {
    const char* What;
    uint8_t Code;
    const uint8_t* Data;
    uint32_t DataLen;
    bool OutBuf;  // an answer buffer of 256 bytes is given
    uint32_t OutSize;
};

inline constexpr uint8_t RefusedData[] = {0x11, 0x22, 0x33};

inline constexpr TRefusedArguments RefusedArguments[] = {
    {"status into 41 bytes", ccStatus, nullptr, 0, true, 41},
    {"status without a buffer", ccStatus, nullptr, 0, false, 42},
    {"power-on, 0 bytes", ccPowerOn, RefusedData, 0, true, 256},
    {"power-on, 1 byte", ccPowerOn, RefusedData, 1, true, 256},
    {"power-on, 3 bytes", ccPowerOn, RefusedData, 3, true, 256},
    {"power-on, no data", ccPowerOn, nullptr, 2, true, 256},
    {"power-off, 1 byte", ccPowerOff, RefusedData, 1, true, 256},
    {"power-off, 3 bytes", ccPowerOff, RefusedData, 3, true, 256},
    {"power-off, no data", ccPowerOff, nullptr, 2, true, 256},
    {"custom, no data", ccCustomCommand, nullptr, 3, true, 256},
    {"custom, 0 bytes", ccCustomCommand, RefusedData, 0, true, 256},
    {"custom, room but no buffer", ccCustomCommand, RefusedData, 3, false, 16},
    {"identification", ccUPSInfo, nullptr, 0, true, 256},
    {"beeper off", ccBeepOff, nullptr, 0, true, 256},
    {"beeper on", ccBeepOn, nullptr, 0, true, 256},
    {"code 14", 14, RefusedData, 3, true, 256},
    {"code 255", 255, RefusedData, 3, true, 256},
};
