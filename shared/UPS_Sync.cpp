#include "UPS_Sync.h"
