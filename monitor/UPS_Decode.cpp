#include "UPS_Decode.h"
