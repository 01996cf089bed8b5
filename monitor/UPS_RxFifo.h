// The receive buffer of the bridge transport: bytes from the UPS wait here, in
// order of arrival, until the command exchange takes them.  It grows and
// shrinks in steps of 256 bytes.  No platform call: it builds natively too.
#pragma once

#include <cstdint>
#include <vector>

class TRxFifo {
public:
    static constexpr uint32_t Step = 256;

    uint32_t Capacity() const { return FCapacity; }
    uint32_t Count() const { return FCount; }
    const uint8_t* Data() const { return FData.data(); }

    // N > 0: room for N more bytes.  When they do not fit, the capacity becomes
    // the next multiple of 256 above Count + N (a sum that is itself a multiple
    // gets 256 more); the waiting bytes stay.  Otherwise it acts as Reserve(0).
    // N = 0, the shrink: when more than 256 bytes of capacity are free, the
    // capacity becomes the next multiple of 256 above Count.
    // A sum beyond the 32-bit range stops with EIntOverflow, nothing changed.
    void Reserve(uint32_t N);
    // Appends N bytes after the waiting ones.  It never grows the buffer:
    // more than the free room is a range error, and nothing is appended.
    void Append(const void* Src, uint32_t N);
    // Takes the N oldest bytes; the rest move to the front.  More than are
    // waiting is a range error, and nothing is taken.
    void Take(void* Dst, uint32_t N);
    // Empty, no buffer.
    void Clear();

private:
    void Resize(uint32_t Capacity);

    std::vector<uint8_t> FData;  // FCapacity bytes
    uint32_t FCapacity = 0;
    uint32_t FCount = 0;
};
