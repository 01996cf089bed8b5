// The wait window: shown while the answer to a command is awaited.
#pragma once

#include "panel/Forms.h"

class TWaitForm : public TForm {
public:
    // Made hidden, without border, centred on the window Center.
    explicit TWaitForm(HWND Center);
};
