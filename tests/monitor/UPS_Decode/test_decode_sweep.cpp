// Whatever the UPS (or a damaged line) sends, the decoding must complete with
// finite values: a seeded sweep over millions of packets, run natively under
// the sanitizers as well, that checks the invariants every packet must keep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "monitor/UPS_Decode.h"

namespace {

struct SplitMix64 {
    uint64_t s;
    uint64_t Next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

constexpr float kOldOut = 321.5f;
constexpr double kBattStart = 0.5, kBattTime = 0.0625;

TStatusRec Fresh() {
    TStatusRec s;
    std::memset(&s, 0, sizeof s);
    s.FOutVoltage = kOldOut;
    s.FBattStart = kBattStart;
    s.FBattTime = kBattTime;
    return s;
}

// Returns an empty string when the packet's results keep every invariant.
std::string Violation(const uint8_t* p) {
    const uint8_t family = ModelFamily(p[5], p[11]);
    TStatusRec s = Fresh();
    DecodeStatus(p, s);
    const float fields[] = {s.FInpVoltage, s.FOutVoltage, s.FInFrequency, s.FOutFrequency, s.FLoad, s.FCharge};
    for (float f : fields)
        if (!std::isfinite(f)) return "a field is not finite";
    if (s.FBattStart != kBattStart || s.FBattTime != kBattTime) return "battery timing touched";
    if (family == 0 && s.FOutVoltage != kOldOut) return "unknown family wrote the output voltage";
    if (s.FFlags & 0xC000) return "flag bits 14/15 set";
    const bool avr = HasFlag(s.FFlags, sfAVR);
    if (HasFlag(s.FFlags, sfBoost) + HasFlag(s.FFlags, sfBack) != (avr ? 1 : 0)) return "boost/buck without one AVR";
    if (s.FInFrequency < 0 || s.FOutFrequency < 0) return "negative frequency";
    if (!(s.FLoad >= 0 || s.FLoad == -1)) return "negative load other than -1";
    const unsigned P = VATable[family][p[12] >> 4];
    const bool boundedCharge = family == 1 || (family == 2 && !(P >= 800 && P <= 2000));
    if (boundedCharge && !(s.FCharge >= 0 && s.FCharge <= 100)) return "charge outside 0..100";
    if (family == 2 && s.FCharge > 100) return "charge above 100";
    if (family == 3 && s.FCharge != p[1]) return "third family charge is not the byte";

    // Bytes 7, 8, 13 and 14 carry nothing.
    uint8_t q[16];
    std::memcpy(q, p, 16);
    q[7] ^= 0x5A, q[8] ^= 0xA5, q[13] ^= 0xFF, q[14] ^= 0x11;
    TStatusRec t = Fresh();
    DecodeStatus(q, t);
    if (std::memcmp(&s, &t, sizeof s) != 0) return "an unused byte changed the status";

    TUPSInfoRec info;
    DecodeUPSInfo(p, info);
    if (info.FVersion != p[5] || info.FType != p[11]) return "identification not copied";
    if (info.FPower != P) return "rated power";
    if (info.FFrequency >= 45 && info.FFrequency <= 64 && info.FFrequency != 50 && info.FFrequency != 60)
        return "rated frequency inside the band";
    return {};
}

TEST(DecodeSweep, RandomPacketsKeepTheInvariants) {
    // Every family gets its share: the identifier and letter are forced for
    // three quarters of the packets, the rest are left to chance.
    const uint64_t seed = 0x5EED0F0DECAFull;
    SplitMix64 rng{seed};
    constexpr long kPackets = 3'000'000;
    long perFamily[4] = {};
    for (long n = 0; n < kPackets; ++n) {
        uint8_t p[16];
        const uint64_t a = rng.Next(), b = rng.Next();
        std::memcpy(p, &a, 8);
        std::memcpy(p + 8, &b, 8);
        switch (p[7] & 3) {  // byte 7 is unused by the decoder, so it can steer
        case 1:
            p[11] = 'B';
            if (p[5] == 255) p[5] = 0;
            break;
        case 2:
            p[11] = 'K';
            if (p[5] == 255) p[5] = 0;
            break;
        case 3: p[5] = 255; break;
        }
        // Zero periods and zero readings are where divisions could go wrong.
        if ((p[8] & 0x0F) == 0) p[6] = 0;
        if ((p[8] & 0xF0) == 0) p[4] = 0;
        if ((p[13] & 0x07) == 0) p[3] = static_cast<uint8_t>(p[6] / 2);
        ++perFamily[ModelFamily(p[5], p[11])];
        const std::string why = Violation(p);
        if (!why.empty()) {
            std::string hex;
            for (uint8_t c : p) hex += testing::PrintToString(int(c)) + " ";
            FAIL() << why << " for packet " << hex << "(seed " << seed << ", packet " << n << ")";
        }
    }
    for (long c : perFamily) EXPECT_GT(c, kPackets / 8);
}

// Every rating byte and flag byte of every family, with readings at their
// extremes: the corners a random sweep reaches only by luck.
TEST(DecodeSweep, CornersOfEveryRating) {
    const uint8_t ids[4][2] = {{0, 0}, {1, 'B'}, {2, 'K'}, {255, 0}};
    const uint8_t extremes[] = {0, 1, 2, 127, 128, 254, 255};
    for (const auto& id : ids)
        for (int rating = 0; rating < 256; ++rating)
            for (int b9 : {0x00, 0x01, 0x08, 0x09, 0x18, 0x19})
                for (uint8_t lo : extremes)
                    for (uint8_t hi : extremes) {
                        const uint8_t p[16] = {
                            hi, lo, hi, lo, lo, id[0], hi, 0, 0, uint8_t(b9), 0, id[1], uint8_t(rating), 0, 0, hi};
                        const uint8_t q[16] = {
                            lo, hi, lo, hi, hi, id[0], lo, 0, 0, uint8_t(b9), 0, id[1], uint8_t(rating), 0, 0, lo};
                        for (const uint8_t* r : {p, q}) {
                            const std::string why = Violation(r);
                            ASSERT_TRUE(why.empty())
                                << why << " family " << int(ModelFamily(id[0], id[1])) << " rating " << rating << " b9 "
                                << b9 << " lo " << int(lo) << " hi " << int(hi);
                        }
                    }
}

}  // namespace
