#pragma once
// The window shell on Linux: GTK 3 and WebKitGTK 4.1.
#include <memory>

#include "platform/platform.h"

namespace lindevaart::platform::gtk {

// Connects to the display and makes the backend. Main thread, once per
// process. An error when there is no display or the toolkit cannot start.
[[nodiscard]] Result<std::unique_ptr<Platform>> make_platform();

}  // namespace lindevaart::platform::gtk
