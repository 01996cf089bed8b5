#include "UPS_Types.h"
