// Version shared by both programs' resources: 0.43b.
#pragma once
#define UPS_VERSION_BIN 0, 43, 0, 0
#define UPS_VERSION_TEXT "0.43b"
