// Identifiers of the control panel's forms, for its resources and its code.
#pragma once
#include "forms/MainForm.h"
#include "forms/tsStatus.h"
#include "forms/tsAdditional.h"
#include "forms/tsEvents.h"
#include "forms/tsLog.h"
#include "forms/tsTerminal.h"
#include "forms/tsOptions.h"
#include "forms/tsAbout.h"
#include "forms/WaitForm.h"
#include "forms/DiagForm.h"
#include "forms/RangeForm.h"
#include "forms/HelpForm.h"
