#pragma once
// The system's open and save panels (GtkFileChooserNative: the desktop's
// portal where there is one, GTK's own dialog otherwise), modal to their
// window and answered asynchronously from the loop.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace lindevaart::platform::gtk {

// The open panel for a file input: several items exactly when `wanted`
// allows several, folders exactly when it asks for folders. Not shown yet.
[[nodiscard]] GtkFileChooserNative* make_open_panel(GtkWindow* parent, const FileInputRequest& wanted);

// Answers the page's file input: the chosen files (or folders) become its
// selection; a cancel leaves it empty.
void show_open_panel(GtkWindow* parent, WebKitFileChooserRequest* request,
                     const FileInputRequest& wanted);

void show_save_panel(GtkWindow* parent, const SaveDialogOptions& options,
                     std::function<void(std::optional<std::string>)> done);

}  // namespace lindevaart::platform::gtk
