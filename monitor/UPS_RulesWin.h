// The user's regional settings as the formatted macro expansion needs them,
// read from Windows.  Windows builds only.
#pragma once

#include "monitor/UPS_Rules.h"

// The decimal separator and the long time format of the calling thread's
// locale at the moment of the call (the separator "." when Windows gives none).
TUserLocale GetUserLocale();
