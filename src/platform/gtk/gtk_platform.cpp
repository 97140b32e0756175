#include "platform/gtk/gtk_platform.h"

namespace lindevaart::platform::gtk {

Result<std::unique_ptr<Platform>> make_platform() {
  return fail("the GTK window shell is not built yet");
}

}  // namespace lindevaart::platform::gtk
