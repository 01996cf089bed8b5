// Page "Протокол" of the main window: identifiers 1400-1499.
#pragma once
#define IDD_tsLog 104
