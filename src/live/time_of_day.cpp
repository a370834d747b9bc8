#include "live/time_of_day.h"

#include <ctime>

#include "platform/cost_model.h"

namespace marquee {

std::uint32_t hostTimeOfDayTicks() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    const long seconds = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
    return static_cast<std::uint32_t>(seconds * cost::kPitClockHz / cost::kPitTicksPerBiosTick);
}

}  // namespace marquee
