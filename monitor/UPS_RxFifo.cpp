#include "monitor/UPS_RxFifo.h"

#include <cstring>

#include "base/SysUtils.h"

namespace {

// The next multiple of the step above n; n itself a multiple gets a whole step more.
uint32_t StepAbove(uint32_t n) { return CheckedAdd<uint32_t>(n - n % TRxFifo::Step, TRxFifo::Step); }

}  // namespace

void TRxFifo::Resize(uint32_t Capacity) {
    FData.resize(Capacity);
    FData.shrink_to_fit();
    FCapacity = Capacity;
}

void TRxFifo::Reserve(uint32_t N) {
    if (N > 0) {
        const uint32_t need = CheckedAdd(FCount, N);
        if (need > FCapacity) {
            Resize(StepAbove(need));
            return;
        }
    }
    // FCount + Step < FCapacity cannot overflow: FCount <= FCapacity - Step - 1 there.
    if (FCapacity > Step && FCount < FCapacity - Step) Resize(StepAbove(FCount));
}

void TRxFifo::Append(const void* Src, uint32_t N) {
    if (N > FCapacity - FCount) throw ERangeError();
    if (N > 0) std::memcpy(FData.data() + FCount, Src, N);
    FCount += N;
}

void TRxFifo::Take(void* Dst, uint32_t N) {
    if (N > FCount) throw ERangeError();
    if (N == 0) return;
    std::memcpy(Dst, FData.data(), N);
    std::memmove(FData.data(), FData.data() + N, FCount - N);
    FCount -= N;
}

void TRxFifo::Clear() {
    FData = {};
    FCapacity = 0;
    FCount = 0;
}
