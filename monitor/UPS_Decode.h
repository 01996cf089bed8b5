// Status and rating decoding of the UPS packets.
#pragma once
