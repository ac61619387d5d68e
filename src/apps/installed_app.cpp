#include "apps/installed_app.hpp"

namespace tovra::apps {

std::string_view app_kind_text(AppKind kind) {
  switch (kind) {
    case AppKind::SystemApp:
      return "system_app";
    case AppKind::Runtime:
      return "runtime";
    case AppKind::UserApp:
      break;
  }
  return "user_app";
}

json::Ordered installed_app_json(const InstalledApp& app) {
  json::Ordered o = json::Ordered::object();
  o["name"] = app.name;
  o["version"] = app.version;
  o["publisher"] = app.publisher;
  o["install_date"] = app.install_date;
  o["size_kb"] = app.size_kb;
  o["install_location"] = app.install_location;
  o["uninstall_string"] = app.uninstall_string;
  o["current_mw"] = json::number(app.current_mw);
  o["running_pid_count"] = app.running_pid_count;
  o["is_msix_uninstall"] = app.is_msix_uninstall;
  o["app_kind"] = app_kind_text(app.app_kind);
  o["window_avg_mw"] = json::number(app.window_avg_mw);
  o["window_cpu_seconds"] = json::number(app.window_cpu_seconds);
  o["window_size_seconds"] = json::number(app.window_size_seconds);
  return o;
}

json::Ordered installed_app_list_json(std::span<const InstalledApp> apps) {
  json::Ordered list = json::Ordered::array();
  for (const auto& app : apps) list.push_back(installed_app_json(app));
  return list;
}

}  // namespace tovra::apps
