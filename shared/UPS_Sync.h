// Pipe message framing.
#pragma once
