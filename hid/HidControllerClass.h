// USB HID device access: controller, device, read thread, plug-and-play information.
#pragma once
