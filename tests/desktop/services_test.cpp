// The desktop services beside the windows: the folder dialog and the shell-open allow-list.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "desktop/desktop_harness.hpp"

namespace tovra::desktop_test {
namespace {

GtkFileChooser* open_file_chooser() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkFileChooser* found = nullptr;
  for (GList* l = toplevels; l != nullptr; l = l->next)
    if (GTK_IS_FILE_CHOOSER(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
      found = GTK_FILE_CHOOSER(l->data);
  g_list_free(toplevels);
  return found;
}

class FolderDialog : public ::testing::Test {
 protected:
  // Asks for a folder from a task's thread, answers the dialog with `respond`, and returns what
  // the callback got.
  std::optional<std::string> pick(const std::function<void(GtkFileChooser*)>& respond) {
    std::atomic<bool> done{false};
    std::optional<std::string> picked;
    std::thread task([&] {
      desktop.app()->pick_folder([&](std::optional<std::string> folder) {
        picked = std::move(folder);
        done = true;
      });
    });
    GtkFileChooser* chooser = nullptr;
    const bool shown = pump_until([&] { return (chooser = open_file_chooser()) != nullptr; });
    EXPECT_TRUE(shown);
    if (shown) {
      EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
      respond(chooser);
    }
    pump_until([&] { return done.load(); });
    task.join();
    return picked;
  }

  DesktopEnvironment environment;
  Desktop desktop;
};

TEST_F(FolderDialog, ACancelledDialogPicksNothing) {
  EXPECT_EQ(
      pick([](GtkFileChooser* c) { gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_CANCEL); }),
      std::nullopt);
}

TEST_F(FolderDialog, AnAcceptedDialogPicksTheChosenFolder) {
  const auto folder = environment.root() / "chosen";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(pick([&](GtkFileChooser* c) {
              gtk_file_chooser_set_filename(c, folder.c_str());
              pump_until([&] {
                gchar* name = gtk_file_chooser_get_filename(c);
                const bool there = name != nullptr && folder == name;
                g_free(name);
                return there;
              });
              gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_ACCEPT);
            }),
            folder.string());
}

TEST(ShellOpen, OnlyWebMailAndPhoneAddressesAreOpened) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://tovra.example/account", true},
      {"HTTP://tovra.example", true},
      {"mailto:support@tovra.example", true},
      {"tel:+441234567", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"xterm", false},
      {"https:relative", false},
      {"https:///no-host", false},
      {"mailto:", false},
      {"ms-settings:windowsupdate", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto checked = framework::check_shell_open_url(c.url);
    EXPECT_EQ(checked.has_value(), c.allowed);
    if (!checked) {
      EXPECT_EQ(checked.error(), std::string("url not allowed: ") + c.url);
    }
  }
}

}  // namespace
}  // namespace tovra::desktop_test
