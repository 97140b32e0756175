/*
 * Builds the native open and save panels and hands their answers back through callbacks.
 * make_open_panel only configures the chooser. show_open_panel adds the page's MIME-type filter
 * and answers the WebKit file request. show_save_panel builds named filters from extension lists
 * and reports the chosen path or nothing. Both open and save go through run_async, which attaches
 * a response handler that owns the callback, shows the dialog and drops the creation reference
 * once it has answered.
 */
#include "platform/gtk/gtk_dialogs.h"

#include <memory>
#include <vector>

#include "platform/gtk/gobject_ref.h"

namespace lindevaart::platform::gtk {
namespace {

// "*.pdf" matching any letter case: "*.[pP][dD][fF]".
std::string any_case_pattern(const std::string& extension) {
  // Each letter becomes a bracket pair, lower case first: "tar.gz" gives
  // "*.[tT][aA][rR].[gG][zZ]".
  std::string pattern = "*.";
  for (char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      // Wildcard and bracket characters are bracketed so they match only themselves: "a*" gives
      // "*.[aA][*]".
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// Shows `chooser` modally and calls `on_response` once with its answer; the
// chooser is released afterwards.
void run_async(GtkFileChooserNative* chooser, std::function<void(GtkFileChooser*, bool)> on_response) {
  using Callback = std::function<void(GtkFileChooser*, bool)>;
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // The heap-held callback is deleted by the destroy notify when the handler is disconnected,
  // which happens once the unref below finalizes the chooser.
  g_signal_connect_data(
      chooser, "response",
      G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        (*static_cast<Callback*>(data))(GTK_FILE_CHOOSER(dialog), response == GTK_RESPONSE_ACCEPT);
        // This unref comes after the callback has run, so the dialog is still valid while the
        // callback reads its selection.
        g_object_unref(dialog);  // the reference taken at creation
      }),
      new Callback(std::move(on_response)),
      [](gpointer data, GClosure*) { delete static_cast<Callback*>(data); }, GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

GtkFileChooserNative* make_open_panel(GtkWindow* parent, const FileInputRequest& wanted) {
  // No title and default button labels; folder mode is chosen exactly when directories are
  // allowed.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      nullptr, parent,
      wanted.allow_directories ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), wanted.allow_multiple);
  return chooser;
}

void show_open_panel(GtkWindow* parent, WebKitFileChooserRequest* request,
                     const FileInputRequest& wanted) {
  GtkFileChooserNative* chooser = make_open_panel(parent, wanted);
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request))
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  // The request is answered only later from the response handler, so the callback holds its own
  // reference to keep it alive until then.
  auto held = GRef<WebKitFileChooserRequest>::retain(request);
  run_async(chooser, [held](GtkFileChooser* dialog, bool accepted) {
    if (!accepted) {
      webkit_file_chooser_request_cancel(held.get());
      return;
    }
    GSList* names = gtk_file_chooser_get_filenames(dialog);
    std::vector<const gchar*> files;
    for (GSList* n = names; n; n = n->next) files.push_back(static_cast<const gchar*>(n->data));
    // WebKit expects a NULL-terminated array of paths.
    files.push_back(nullptr);
    webkit_file_chooser_request_select_files(held.get(), files.data());
    // The array points into the list's strings, so the list is freed only after WebKit has taken
    // the selection.
    g_slist_free_full(names, g_free);
  });
}

void show_save_panel(GtkWindow* parent, const SaveDialogOptions& options,
                     std::function<void(std::optional<std::string>)> done) {
  // "Save" is the title when the options give none.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      options.title ? options.title->c_str() : "Save", parent, GTK_FILE_CHOOSER_ACTION_SAVE,
      nullptr, nullptr);
  GtkFileChooser* file_chooser = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(file_chooser, TRUE);
  gtk_file_chooser_set_create_folders(file_chooser, options.can_create_directories);
  for (const auto& wanted : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, wanted.name.c_str());
    for (const auto& extension : wanted.extensions)
      gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
    gtk_file_chooser_add_filter(file_chooser, filter);  // takes the floating reference
  }
  if (options.directory) gtk_file_chooser_set_current_folder(file_chooser, options.directory->c_str());
  if (options.file_name) gtk_file_chooser_set_current_name(file_chooser, options.file_name->c_str());
  run_async(chooser, [done = std::move(done)](GtkFileChooser* dialog, bool accepted) {
    if (!accepted) {
      done(std::nullopt);
      return;
    }
    // GText frees the returned filename; a chooser that reports no filename still ends with
    // done(nullopt).
    GText path(gtk_file_chooser_get_filename(dialog));
    done(path ? std::optional<std::string>(path.str()) : std::nullopt);
  });
}

}  // namespace lindevaart::platform::gtk
