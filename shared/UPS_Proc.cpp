#include "UPS_Proc.h"
