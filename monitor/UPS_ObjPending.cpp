// The operations that the start and exit sequences and the window procedure
// call, with the smallest bodies that keep those sequences right.  Each one
// moves out of here, into a UPS_ObjXxx.cpp of its own concern, when that
// concern is built: pipe server, tray icon, polling and link state, event
// rules, UPS command protocol, USB HID bridge transport.
#include "UPS_Obj.h"
