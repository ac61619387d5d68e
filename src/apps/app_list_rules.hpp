#pragma once
// The decisions the installed-apps collector takes for every entry that the hiding rules keep:
// its kind, its tidied display name, the key that recognises the same app from another source,
// which of two duplicates stays, and the order of the final list.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "apps/installed_app.hpp"

namespace tovra::apps {

// An uninstall entry: a runtime by its name, else a system part when it has no uninstaller.
AppKind registry_app_kind(std::string_view display_name, std::string_view uninstall_string);

// A Store package (never a runtime): built-in and Microsoft packages outside the user's folder
// are system parts.
AppKind package_app_kind(std::string_view package_name, std::string_view package_root_folder);

// Trims the name; Microsoft's own apps lose a redundant "Microsoft " or "MSN " prefix, except
// brands that keep it ("Microsoft Edge"). `package_name` is empty for uninstall entries.
std::string normalize_app_display_name(std::string_view name, std::string_view publisher,
                                       std::string_view package_name);

// The same app under slightly different names gets one key: lower case, without a trailing
// "(User)" or "(64-bit)" and a trailing version word, blanks squeezed.
std::string app_dedupe_key(std::string_view display_name);

// The collector's result list with its de-duplication map, for one collector call (uninstall
// entries in root order first, then packages). The first record with a key stays, unless it has
// no install folder and a later one has: then the later one takes its place.
class DedupedAppList {
 public:
  void add(InstalledApp app);
  const std::vector<InstalledApp>& apps() const { return apps_; }
  std::vector<InstalledApp> take() && { return std::move(apps_); }

 private:
  std::vector<InstalledApp> apps_;
  std::unordered_map<std::string, std::size_t> positions_;
};

// Whether `a` sorts before `b`: lower-cased names compared byte by byte as UTF-8.
bool cmp_name_case_insensitive(std::string_view a, std::string_view b);

// Stable sort by that order: apps whose names are equal in lower case keep their order.
void sort_apps_by_name(std::vector<InstalledApp>& apps);

}  // namespace tovra::apps
