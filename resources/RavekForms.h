// Identifiers of the control panel's forms, for its resources and its code.
#pragma once
// Every form's identifiers lie in the block its header names, and a component
// name that two forms share carries the form's name.  A name defined twice
// would give both forms the number of the header included last: the build
// stops at it (warnings are errors).
#include "resources/forms/MainForm.h"
#include "resources/forms/tsStatus.h"
#include "resources/forms/tsAdditional.h"
#include "resources/forms/tsEvents.h"
#include "resources/forms/tsLog.h"
#include "resources/forms/tsTerminal.h"
#include "resources/forms/tsOptions.h"
#include "resources/forms/tsAbout.h"
#include "resources/forms/WaitForm.h"
#include "resources/forms/DiagForm.h"
#include "resources/forms/RangeForm.h"
#include "resources/forms/HelpForm.h"
#include "resources/forms/EventForm.h"
#include "resources/forms/CmdForm.h"
