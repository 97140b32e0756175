// The real backend's panels, made on a real display (not shown).
#include <gtest/gtest.h>

#include "platform/gtk/gtk_dialogs.h"
#include "platform/gtk/gtk_menu.h"

namespace lindevaart::platform::gtk {
namespace {

class GtkDialogs : public ::testing::Test {
 protected:
  // gtk_init_check fails without a display, and the assertion then stops the suite with "no
  // display".
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
};

TEST_F(GtkDialogs, OpenPanelFollowsThePagesMultipleAndFolderFlags) {
  // Each row pairs a FileInputRequest of (multiple, folder) flags with the panel action and
  // multiple flag expected. The folder flag picks the action, and the multiple flag is carried
  // over independently.
  struct Case { FileInputRequest wanted; GtkFileChooserAction action; bool multiple; };
  const Case cases[] = {
      {{false, false}, GTK_FILE_CHOOSER_ACTION_OPEN, false},
      {{true, false}, GTK_FILE_CHOOSER_ACTION_OPEN, true},
      {{false, true}, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, false},
      {{true, true}, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, true},
  };
  for (const auto& c : cases) {
    // A null parent gives a panel with no transient window.
    GtkFileChooserNative* panel = make_open_panel(nullptr, c.wanted);
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(panel)), c.action);
    EXPECT_EQ(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(panel)) != FALSE, c.multiple);
    // The caller owns the panel and releases it with g_object_unref.
    g_object_unref(panel);
  }
}

TEST(GtkMenuLabels, StandardLabelsCarryTheNameWithoutMnemonicsOrOuterSpace) {
  EXPECT_EQ(standard_label(StandardItem::About, "Lindevaart"), "About Lindevaart");
  EXPECT_EQ(standard_label(StandardItem::Quit, "Lindevaart"), "Quit Lindevaart");
  // Worked example: in "&Linde vaart " the '&' mnemonic marker is dropped and the trailing space
  // trimmed, giving "Hide Linde vaart".
  EXPECT_EQ(standard_label(StandardItem::Hide, "&Linde vaart "), "Hide Linde vaart");
  // Maximize and Fullscreen get fixed labels that do not include the application name.
  EXPECT_EQ(standard_label(StandardItem::Maximize, "x"), "Zoom");
  EXPECT_EQ(standard_label(StandardItem::Fullscreen, "x"), "Toggle Full Screen");
}

}  // namespace
}  // namespace lindevaart::platform::gtk
