// Status and rating decoding of the UPS packets.
//
// The UPS answers the request byte 0x01 with one 16-byte packet of raw
// readings, state bits and its model and rating. How a reading turns into
// volts, hertz and percent depends on the model family and the rating, hence
// the formulas and divisor tables below. Everything here is a pure
// computation on the packet: the exchange that fetches it lives in the
// monitor object, which calls these functions only with a complete packet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/UPS_Types.h"

constexpr std::size_t UPSPacketSize = 16;

// Rated voltage in volts by the voltage index (low nibble of byte 12).
inline constexpr uint8_t VoltTable[16] = {100, 110, 115, 120, 0, 0, 0, 200, 220, 230, 240, 0, 0, 0, 0, 0};

// Rated power in volt-amperes by family and power index (high nibble of byte 12).
// 801 is a rating of its own (its load divisors differ from those of 800).
inline constexpr uint16_t VATable[4][16] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 400, 500, 600, 800, 801, 1000, 1200, 1500, 2000, 0, 0, 0, 0, 0, 0},
    {0, 425, 500, 525, 625, 800, 1000, 1200, 1500, 1600, 2200, 2200, 2500, 3000, 5000, 0},
    {0, 425, 525, 625, 825, 1025, 1200, 1500, 2000, 0, 0, 0, 0, 0, 0, 0},
};

// Factors of the second family's output-voltage estimate on battery, by power index.
inline constexpr float F1[16] = {0, 1, 1, 1, 1, 1.89f, 1.89f, 1.89f, 0.127f, 0.127f, 1.89f, 1.89f, 1.89f, 0.256f, 0, 0};
inline constexpr float F2[16] = {0,       1.73f,   1.74f, 1.74f, 1.77f, 0.9f,   0.9f, 0.9f,
                                 13.204f, 13.204f, 0.88f, 0.88f, 0.88f, 6.645f, 0,    0};
inline constexpr float F3[16] = {0,    1.15f, 0.9f,  0.9f,  0.75f, 1.1f, 1.1f, 1.1f,
                                 0.8f, 0.8f,  0.86f, 0.86f, 0.86f, 0.7f, 0,    0};

// Load divisors by voltage index: the load is b0 * 110 / entry. A position
// without a divisor of its own holds 1, so no packet can divide by zero.
// Second family, on mains (Km) and on battery (Kb): 425, 525, 625 VA, 2000 VA and more.
inline constexpr uint8_t Km1[16] = {99, 88, 84, 80, 84, 84, 84, 86, 86, 81, 76, 1, 1, 1, 1, 1};
inline constexpr uint8_t Km2[16] = {127, 113, 106, 100, 106, 106, 106, 109, 109, 103, 97, 1, 1, 1, 1, 1};
inline constexpr uint8_t Km3[16] = {131, 115, 107, 103, 107, 107, 107, 110, 110, 105, 99, 1, 1, 1, 1, 1};
inline constexpr uint8_t Km4[16] = {94, 94, 94, 94, 94, 94, 94, 120, 120, 115, 110, 1, 1, 1, 1, 1};
inline constexpr uint8_t Kb1[16] = {60, 54, 51, 48, 51, 51, 51, 53, 53, 50, 48, 1, 1, 1, 1, 1};
inline constexpr uint8_t Kb2[16] = {81, 72, 67, 62, 67, 67, 67, 65, 65, 62, 59, 1, 1, 1, 1, 1};
inline constexpr uint8_t Kb3[16] = {79, 70, 67, 64, 67, 67, 67, 65, 65, 61, 58, 1, 1, 1, 1, 1};
inline constexpr uint8_t Kb4[16] = {84, 77, 74, 70, 74, 74, 74, 77, 77, 74, 70, 1, 1, 1, 1, 1};
// First family rated 220 to 240 V, on mains: 400/801 VA, other ratings, 600/1200 VA.
inline constexpr uint8_t Tm1[16] = {1, 1, 1, 1, 1, 1, 1, 1, 88, 83, 87, 1, 1, 1, 1, 1};
inline constexpr uint8_t Tm2[16] = {1, 1, 1, 1, 1, 1, 1, 1, 108, 103, 98, 1, 1, 1, 1, 1};
inline constexpr uint8_t Tm3[16] = {1, 1, 1, 1, 1, 1, 1, 1, 128, 123, 118, 1, 1, 1, 1, 1};
// First family rated 220 to 240 V, on battery: 400, 500/800, 600, 801,
// 1000/1500/2000, 1200 VA.
inline constexpr uint8_t Tb1[16] = {1, 1, 1, 1, 1, 1, 1, 1, 54, 52, 49, 1, 1, 1, 1, 1};
inline constexpr uint8_t Tb2[16] = {1, 1, 1, 1, 1, 1, 1, 1, 66, 64, 61, 1, 1, 1, 1, 1};
inline constexpr uint8_t Tb3[16] = {1, 1, 1, 1, 1, 1, 1, 1, 86, 84, 81, 1, 1, 1, 1, 1};
inline constexpr uint8_t Tb4[16] = {1, 1, 1, 1, 1, 1, 1, 1, 44, 42, 40, 1, 1, 1, 1, 1};
inline constexpr uint8_t Tb5[16] = {1, 1, 1, 1, 1, 1, 1, 1, 56, 54, 52, 1, 1, 1, 1, 1};
inline constexpr uint8_t Tb6[16] = {1, 1, 1, 1, 1, 1, 1, 1, 76, 74, 72, 1, 1, 1, 1, 1};

// Model family 0 to 3: 3 when the identifier is 255 (whatever the letter),
// else 1 for the letter 'B', 2 for 'K', 0 for anything else.
uint8_t ModelFamily(uint8_t ModelId, uint8_t ModelLetter);

// Decodes the UPSPacketSize bytes at Packet into Status: the flags, both
// voltages, both frequencies, load and charge. FBattStart and FBattTime are
// left alone, and so is FOutVoltage for a model of unknown family.
void DecodeStatus(const uint8_t* Packet, TStatusRec& Status);

// Decodes the UPSPacketSize bytes at Packet into all six bytes of Info.
void DecodeUPSInfo(const uint8_t* Packet, TUPSInfoRec& Info);
