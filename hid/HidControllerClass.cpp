#include "HidControllerClass.h"
