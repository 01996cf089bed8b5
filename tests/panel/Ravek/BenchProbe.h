// BenchProbe.exe is Ravek.exe with a door for tools/bench_panel.sh: messages
// to its main window run one step of the panel on its own thread and answer
// with the microseconds it took.
#pragma once

#include <windows.h>

enum TBenchMessage : UINT {
    BenchShowLog = WM_APP + 70,  // brings the log page to the front, drawn
    BenchFilter,                 // wParam: filter index; result: microseconds until the list is drawn again
    BenchLogRows,                // result: the rows of the log list
    BenchDiagram,                // the diagram over all of "Stat.ups"; result: microseconds, 0: nothing drawn
};
