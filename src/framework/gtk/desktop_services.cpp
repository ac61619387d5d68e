// The desktop's services beside the windows: tray icon, notifications, folder dialog and shell
// open. Each one missing from the desktop costs one warning line, never the process.
#include <libayatana-appindicator/app-indicator.h>
#include <libnotify/notify.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/log.hpp"
#include "framework/gtk/desktop_app.hpp"
#include "framework/gtk/main_thread.hpp"
#include "platform/known_folders.hpp"

namespace tovra::framework::gtk {
namespace {

// Tray hosts and notification daemons are reached over the session bus.
std::expected<void, Error> session_bus_service(const char* name) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    Error text = error ? error->message : "no session bus";
    if (error) g_error_free(error);
    return std::unexpected("no session bus (" + text + ")");
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
      &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    Error text = error ? error->message : "no answer";
    if (error) g_error_free(error);
    return std::unexpected(text);
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  if (!owned) return std::unexpected(std::string(name) + " is not running");
  return {};
}

void on_menu_item(GtkMenuItem*, gpointer data);

struct PickState {
  App::FolderChosen done;
};

void on_folder_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* state = static_cast<PickState*>(data);
  std::optional<std::string> folder;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      folder = path;
      g_free(path);
    }
  }
  App::FolderChosen done = std::move(state->done);
  delete state;
  g_object_unref(dialog);
  if (done) done(std::move(folder));
}

}  // namespace

// ---- Tray ----

std::expected<void, Error> DesktopApp::build_tray(const TrayLayout& tray_setup) {
  return call_on_main([this, &tray_setup]() -> std::expected<void, Error> {
    const auto unavailable = [&](const std::string& why) -> std::expected<void, Error> {
      log::tagged("tray", why);
      if (tray_setup.on_unavailable) tray_setup.on_unavailable(*this);
      return {};
    };
    if (auto host = session_bus_service("org.kde.StatusNotifierWatcher"); !host)
      return unavailable("no tray host on this desktop, running without a tray icon: " +
                         host.error());
    // The indicator takes its image from a file; it lives beside the webview's data.
    const auto local = platform::local_app_data_folder();
    if (!local)
      return unavailable("no local data folder for the tray image, running without a tray icon");
    const auto folder = *local / context_.identifier;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::ofstream(folder / "tray-icon.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(tray_setup.icon_png.data()),
               static_cast<std::streamsize>(tray_setup.icon_png.size()));

    tray_ = std::make_unique<TrayLayout>(tray_setup);
    indicator_ =
        app_indicator_new_with_path(context_.identifier.c_str(), "tray-icon",
                                    APP_INDICATOR_CATEGORY_APPLICATION_STATUS, folder.c_str());
    // The indicator has no tooltip of its own; hosts show its title in that place.
    app_indicator_set_title(indicator_, tray_setup.tooltip.c_str());
    GtkWidget* menu = gtk_menu_new();
    for (const auto& item : tray_setup.menu) {
      GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
      menu_entries_.push_back(std::make_unique<MenuEntry>(MenuEntry{this, item.id}));
      g_signal_connect(entry, "activate", G_CALLBACK(on_menu_item), menu_entries_.back().get());
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);
    app_indicator_set_menu(indicator_, GTK_MENU(menu));
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return {};
  });
}

void DesktopApp::tray_menu_chosen(const std::string& item_id) {
  if (tray_ && tray_->on_menu_event) tray_->on_menu_event(*this, item_id);
}

namespace {

void on_menu_item(GtkMenuItem*, gpointer data) {
  auto* entry = static_cast<DesktopApp::MenuEntry*>(data);
  entry->app->tray_menu_chosen(entry->id);
}

}  // namespace

// ---- Notifications ----

std::expected<void, Error> DesktopApp::notify(std::string_view title, std::string_view body) {
  static std::once_flag init;
  static std::once_flag warned;
  std::call_once(init, [this] { notify_init(context_.product_name.c_str()); });
  const auto fail = [&](const Error& why) -> std::expected<void, Error> {
    std::call_once(warned, [&] {
      log::tagged("notification", "no notification service, notifications are not shown: " + why);
    });
    return std::unexpected("notification not shown: " + why);
  };
  if (!notify_is_initted()) return fail("libnotify could not start");
  if (auto daemon = session_bus_service("org.freedesktop.Notifications"); !daemon)
    return fail(daemon.error());
  const std::string t(title), b(body);
  NotifyNotification* notification = notify_notification_new(t.c_str(), b.c_str(), nullptr);
  GError* error = nullptr;
  const bool shown = notify_notification_show(notification, &error);
  g_object_unref(notification);
  if (!shown) {
    Error why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return fail(why);
  }
  return {};
}

// ---- Folder dialog ----

void DesktopApp::pick_folder(FolderChosen done) {
  auto* state = new PickState{std::move(done)};
  post_to_main([this, state] {
    DesktopWindow* main = find("main");
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new("Select a folder", main ? main->gtk_window() : nullptr,
                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_folder_response), state);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
}

// ---- Shell open ----

std::expected<void, Error> DesktopApp::open_url(std::string_view url) {
  if (auto allowed = check_shell_open_url(url); !allowed) return allowed;
  const std::string uri(url);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    Error why = error ? error->message : "no handler";
    if (error) g_error_free(error);
    return std::unexpected("could not open " + uri + ": " + why);
  }
  return {};
}

}  // namespace tovra::framework::gtk
