// Help lookup by context: the help document at the anchor of the context.
#pragma once

void ShowHelp(int HelpContext);
