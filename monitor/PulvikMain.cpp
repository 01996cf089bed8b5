// Pulvik: the resident UPS monitor.
#include <windows.h>

#include "monitor/Pulvik.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return PulvikMain(); }
