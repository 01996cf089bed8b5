// Pulvik: the resident UPS monitor.
#include <windows.h>

#include "Pulvik.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return PulvikMain(); }
