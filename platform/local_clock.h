// The host's wall clock in local time, as DOS reports the date and time of day.
#pragma once

#include "platform/host.h"

namespace pc {

LocalTime LocalClockNow();

}  // namespace pc
