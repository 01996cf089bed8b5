// Data folder, switches, version text and file access.
#pragma once
