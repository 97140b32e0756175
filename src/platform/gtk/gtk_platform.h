#pragma once
// The window shell on Linux: GTK 3 and WebKitGTK 4.1.
#include <memory>

#include "platform/platform.h"

namespace lindevaart::platform::gtk {

// Makes the backend; it connects to the display in `connect`. Main thread,
// once per process.
[[nodiscard]] Result<std::unique_ptr<Platform>> make_platform();

}  // namespace lindevaart::platform::gtk
