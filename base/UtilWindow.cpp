#include "UtilWindow.h"
