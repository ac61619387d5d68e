#pragma once
// One installed application as the apps page receives it, and its JSON writer.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace tovra::apps {

// User applications, parts of Windows, and runtimes (SDKs, redistributables, frameworks).
enum class AppKind { UserApp, SystemApp, Runtime };

// "user_app", "system_app", "runtime".
std::string_view app_kind_text(AppKind kind);

struct InstalledApp {
  std::string name;
  std::string version;       // empty when the source has none
  std::string publisher;     // empty when the source has none
  std::string install_date;  // normally "%Y%m%d"; empty when unknown
  std::uint64_t size_kb = 0;
  std::string install_location;  // empty when unknown
  std::string uninstall_string;  // a command line, or an "ms-settings:" link for a Store package
  // The usage figures below are filled by the installed-apps command, not the collector.
  std::optional<double> current_mw;  // absent when none of the app's processes runs
  std::uint32_t running_pid_count = 0;
  bool is_msix_uninstall = false;
  AppKind app_kind = AppKind::UserApp;
  std::optional<double> window_avg_mw;  // absent when the app used no processor time
  double window_cpu_seconds = 0;
  double window_size_seconds = 0;

  bool operator==(const InstalledApp&) const = default;
};

// The record as a JSON object, keys in field order; absent and non-finite numbers are null.
json::Ordered installed_app_json(const InstalledApp& app);
// A JSON array of those objects: the value `get_installed_apps` answers.
json::Ordered installed_app_list_json(std::span<const InstalledApp> apps);

}  // namespace tovra::apps
