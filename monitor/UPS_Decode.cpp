// Status and rating decoding of the UPS packets.
//
// Every formula runs in extended precision (long double) on the byte values,
// the constants and the table entries, and is rounded to float once, where
// the field is stored. The few intermediates that the models' formulas round
// to single precision on the way go through Single() explicitly; moving or
// dropping one changes the last bits of the stored figures.
#include "monitor/UPS_Decode.h"

#include <cmath>

namespace {

using Ext = long double;

float Single(Ext v) { return static_cast<float>(v); }

// The readings and the rating of one packet, as the formulas use them.
struct TPacket {
    explicit TPacket(const uint8_t* p)
        : b0(p[0]), b1(p[1]), b2(p[2]), b3(p[3]), b4(p[4]), b5(p[5]), b6(p[6]), b9(p[9]), b10(p[10]), b11(p[11]),
          b12(p[12]), b15(p[15]), Family(ModelFamily(b5, b11)), vi(b12 & 0x0F), pi(b12 >> 4), P(VATable[Family][pi]) {}

    unsigned b0, b1, b2, b3, b4, b5, b6, b9, b10, b11, b12, b15;
    unsigned Family, vi, pi, P;
    // The first family's formulas for 220 to 240 V (and the indices above,
    // which have no rated voltage) differ from those for 100 to 200 V.
    bool HighVolt() const { return vi > 7; }
};

TStatusFlags DecodeFlags(unsigned a, unsigned b) {
    TStatusFlags f = 0;
    if (a & 0x01) f |= FlagBit(sfACFail);
    if (a & 0x02) f |= FlagBit(sfBattLow);
    if (a & 0x08) {
        // The direction bit means something only while the regulator works.
        f |= FlagBit(sfAVR);
        f |= FlagBit((a & 0x10) ? sfBoost : sfBack);
    }
    if (a & 0x20) f |= FlagBit(sfOverload);
    if (a & 0x80) f |= FlagBit(sfShutdownDisplay);
    if (b & 0x01) f |= FlagBit(sfFail);
    if (b & 0x02) f |= FlagBit(sfBedBatt);
    if (b & 0x04) f |= FlagBit(sfTest);
    if (b & 0x08) f |= FlagBit(sfBeepOff);
    if (b & 0x10) f |= FlagBit(sfOffCountdown);
    if (b & 0x20) f |= FlagBit(sfSchedule);
    if (b & 0x40) f |= FlagBit(sfGreenOff);
    return f;
}

Ext InputVoltage(const TPacket& k) {
    switch (k.Family) {
    case 1:
        if (k.HighVolt()) return k.b2 * 2.2L - 24;
        break;
    case 2:
        if (k.P <= 625) return k.b2 * 1.79L + 3.35L;
        if (k.P < 2000) return k.b2 * 1.61L;
        return k.b2 * 1.625L;
    case 3: return k.b2 * Ext(2);
    }
    return k.HighVolt() ? k.b2 * 1.9216L : k.b2 * 0.9545L;
}

// The first family on battery estimates the output from the battery-mode
// reading and how much of the output half-period the inverter was on.
Ext OutVoltageFamily1Battery(const TPacket& k) {
    const float t = Single(k.b6 / Ext(2));
    if (t <= 0) return -1;
    const Ext m = k.b15 * 1.965L;
    const Ext r = m * m * (Ext(t) - k.b3) / t;
    return r < 0 ? Ext(-1) : std::sqrt(r);
}

Ext OutVoltageFamily2Battery(const TPacket& k) {
    const float t = Single(k.b6 / Ext(2));
    if (t <= 0) return -1;
    const Ext f1 = F1[k.pi], f2 = F2[k.pi], f3 = F3[k.pi];
    // The masked value 8 itself enters the product, not a 0/1 bit.
    const float kf = Single(1 + 20 * (k.b9 & 0x08) / Ext(135));
    if (k.P > 625) {
        const Ext m = k.b1 * f1;
        const float x = Single(m * m * (Ext(t) - k.b3) / t);
        if (x <= 0) return -1;
        return std::sqrt(Ext(x)) * f2 * kf - k.b0 * f3 * kf;
    }
    const Ext m = k.b1 * f1 - k.b0 * f3;
    const float x = Single(m * m * (Ext(t) - k.b3) / t);
    if (x <= 0) return -1;
    return std::sqrt(Ext(x)) * f2;
}

// Stores the output voltage; a model of unknown family keeps the old value.
void StoreOutVoltage(const TPacket& k, TStatusFlags flags, float& out) {
    const bool battery = HasFlag(flags, sfACFail);
    const bool avr = HasFlag(flags, sfAVR);
    const bool boost = HasFlag(flags, sfBoost);
    Ext v;
    switch (k.Family) {
    case 3: v = k.b3 * Ext(2); break;
    case 1:
        if (!k.HighVolt())
            v = k.b3 * 0.9545L;
        else if (battery)
            v = OutVoltageFamily1Battery(k);
        else if (avr && boost)
            v = (k.b3 * 2.2L - 24) * 31 / 27;
        else if (avr)
            v = (k.b3 * 2.22L - 24) * 27 / 31;
        else
            v = k.b3 * 2.2L - 24;
        break;
    case 2:
        if (battery)
            v = OutVoltageFamily2Battery(k);
        else if (avr && boost)
            v = k.P <= 525 ? k.b3 * 2.07L : k.P == 625 ? k.b3 * 2.07L + 5 : k.b3 * 1.87L;
        else if (avr)
            v = k.P <= 625 ? k.b3 * 1.571L : k.P < 2000 ? k.b3 * 1.37L : k.b3 * 1.4L;
        else
            v = k.P <= 625 ? k.b3 * 1.79L - 3.35L : k.P < 2000 ? k.b3 * 1.61L : k.b3 * 1.625L;
        break;
    default: return;
    }
    out = Single(v);
}

// A frequency reading: hertz in the third family, a period count elsewhere.
Ext Frequency(unsigned family, unsigned n) {
    if (family == 3) return n;
    if (n == 0) return 0;
    if (family == 0) return 1 / (n * 0.00020997L);
    return 4807 / Ext(n);
}

Ext Load(const TPacket& k, bool battery) {
    const Ext load = k.b0 * Ext(110);
    switch (k.Family) {
    case 1: {
        if (!k.HighVolt()) break;
        const uint8_t* t;
        if (battery) {
            switch (k.P) {
            case 400: t = Tb1; break;
            case 500:
            case 800: t = Tb2; break;
            case 600: t = Tb3; break;
            case 801: t = Tb4; break;
            case 1000:
            case 1500:
            case 2000: t = Tb5; break;
            case 1200: t = Tb6; break;
            default: return -1;  // no rating: nothing to relate the load to
            }
        } else {
            switch (k.P) {
            case 400:
            case 801: t = Tm1; break;
            case 600:
            case 1200: t = Tm3; break;
            default: t = Tm2; break;
            }
        }
        return load / t[k.vi];
    }
    case 2: {
        const uint8_t* t;
        switch (k.P) {
        case 425: t = battery ? Kb1 : Km1; break;
        case 525: t = battery ? Kb2 : Km2; break;
        case 625: t = battery ? Kb3 : Km3; break;
        default:
            if (k.P < 2000) return battery ? k.b0 * 1.66L : k.b0 * 1.13L;
            t = battery ? Kb4 : Km4;
            break;
        }
        return load / t[k.vi];
    }
    case 3: return k.b0;
    }
    return battery ? k.b0 * 1.4474L : k.b0 * 0.8594L;
}

// The charge bands shared by the first family and part of the second:
// 0 up to L, 30 percent at M, 100 percent from H on.
Ext ChargeBands(float v, Ext L, Ext M, Ext H) {
    if (v <= L) return 0;
    if (v <= M) return (v - L) * 30 / (M - L);
    if (v <= H) return (v - M) * 70 / (H - M) + 30;
    return 100;
}

Ext Charge(const TPacket& k, bool battery, float load) {
    switch (k.Family) {
    case 1: return ChargeBands(Single(k.b1 + k.b0 / Ext(4)), 157, 165, 193);
    case 2: {
        if (k.P >= 800 && k.P <= 2000) {
            // Deliberately no lower bound: a low battery reading gives a negative charge.
            const float v = Single((Ext(k.b1) - 165) * 2.6L);
            const Ext c = battery ? k.b0 + Ext(v) : (v > 7 ? v - Ext(6) : Ext(v));
            return c > 100 ? Ext(100) : c;
        }
        if (k.P <= 625) return ChargeBands(Single(k.b1 + k.b0 / Ext(4)), 169, 176, 204);
        return ChargeBands(Single(k.b0 / Ext(4) - k.b0 / Ext(32) + k.b1), 175, 182, 209);
    }
    case 3: return k.b1;
    }
    return battery ? k.b1 * Ext(5) + 0.3268L * load - 825 : k.b1 * 0.46511L;
}

}  // namespace

uint8_t ModelFamily(uint8_t ModelId, uint8_t ModelLetter) {
    if (ModelId == 255) return 3;
    if (ModelLetter == 0x42) return 1;
    if (ModelLetter == 0x4B) return 2;
    return 0;
}

void DecodeStatus(const uint8_t* Packet, TStatusRec& Status) {
    const TPacket k(Packet);
    Status.FFlags = DecodeFlags(k.b9, k.b10);
    const bool battery = HasFlag(Status.FFlags, sfACFail);
    Status.FInpVoltage = Single(InputVoltage(k));
    StoreOutVoltage(k, Status.FFlags, Status.FOutVoltage);
    Status.FInFrequency = Single(Frequency(k.Family, k.b4));
    Status.FOutFrequency = Single(Frequency(k.Family, k.b6));
    Status.FLoad = Single(Load(k, battery));
    Status.FCharge = Single(Charge(k, battery, Status.FLoad));
}

void DecodeUPSInfo(const uint8_t* Packet, TUPSInfoRec& Info) {
    const TPacket k(Packet);
    Info.FVersion = static_cast<uint8_t>(k.b5);
    Info.FType = static_cast<uint8_t>(k.b11);
    Info.FVoltage = VoltTable[k.vi];
    Info.FPower = static_cast<uint16_t>(k.P);
    const float f = Single(Frequency(k.Family, k.b6));
    if (f >= 45 && f <= 65)
        Info.FFrequency = f >= 55 ? 60 : 50;
    else if (f < 256)
        Info.FFrequency = static_cast<uint8_t>(f);  // truncates toward zero; f is never negative
    else
        // A short period (b6 of 1 to 18) measures 256 Hz or more: no mains
        // rating that fits the byte, so the rated frequency stays unknown.
        Info.FFrequency = 0;
}
