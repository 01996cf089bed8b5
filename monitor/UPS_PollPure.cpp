#include "monitor/UPS_PollPure.h"

#include <cmath>

namespace {

struct TRecordText {
    const char* Text;
    TLogKind Kind;
};

// By TEventKind 0..15; AVR and its end have no record.
const TRecordText RecordTexts[16] = {
    {"Сбой питающей сети.", lkWarning},
    {"Работа питающей сети возобновлена.", lkInfo},
    {"Батарея разряжена до минимального уровня.", lkWarning},
    {"Минимальный заряд батареи восстановлен.", lkInfo},
    {nullptr, lkInfo},
    {nullptr, lkInfo},
    {"Режим повышения напряжения питающей сети.", lkWarning},
    {"Напряжение питающей сети повысилось до нормы.", lkInfo},
    {"Режим понижения напряжения питающей сети.", lkWarning},
    {"Напряжение питающей сети понизилось до нормы.", lkInfo},
    {"Сбой UPS.", lkError},
    {"Работа UPS восстановлена.", lkInfo},
    {"UPS перегружен.", lkError},
    {"Нагрузка на UPS понизилась до нормы.", lkInfo},
    {"Батарея нуждается в замене.", lkError},
    {"Батарея в норме.", lkInfo},
};

double TimeOfDay(double Days) { return Days - std::floor(Days); }

constexpr double MSecsPerDay = 86400000.0;

}  // namespace

std::vector<TTransitionRecord> TransitionRecords(uint16_t Fired, TStatusFlags New) {
    std::vector<TTransitionRecord> records;
    for (uint8_t k = ekACFail; k <= ekUnBedBatt; ++k) {
        if (!(Fired >> k & 1u) || !RecordTexts[k].Text) continue;
        if (k == ekUnACFail && HasFlag(New, sfTest)) continue;
        records.push_back({static_cast<TEventKind>(k), RecordTexts[k].Text, RecordTexts[k].Kind});
    }
    return records;
}

bool FailedReadDropsLink(uint16_t Max, uint16_t& Count) {
    if (Max > 0 && Count < Max) {
        ++Count;
        return false;
    }
    return true;
}

bool SameUps(const TUPSInfoRec& A, const TUPSInfoRec& B) {
    return A.FVersion == B.FVersion && A.FType == B.FType && A.FVoltage == B.FVoltage && A.FPower == B.FPower;
}

void UpdateBatteryTime(TStatusRec& Status, TBatteryClock& Clock, uint64_t Tick, double Now, const TUPSInfoRec& Ups) {
    if (!HasFlag(Status.FFlags, sfACFail)) {
        Clock = TBatteryClock();
        Status.FBattStart = 0;
        Status.FBattTime = 0;
        return;
    }
    if (!Clock.Running || !SameUps(Clock.Ups, Ups)) {
        Clock.Running = true;
        Clock.StartTick = Tick;
        Clock.StartTime = Now;
        Clock.Ups = Ups;
    }
    Status.FBattStart = TimeOfDay(Clock.StartTime);
    Status.FBattTime = Tick > Clock.StartTick ? static_cast<double>(Tick - Clock.StartTick) / MSecsPerDay : 0;
}
