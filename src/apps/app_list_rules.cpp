#include "apps/app_list_rules.hpp"

#include <algorithm>
#include <array>
#include <numeric>

#include "apps/appx_packages.hpp"
#include "apps/friendly_name.hpp"
#include "apps/hiding_rules.hpp"
#include "apps/text_steps.hpp"
#include "core/text.hpp"
#include "core/text_case.hpp"

namespace tovra::apps {
namespace {

using detail::contains_any;

constexpr std::array<std::string_view, 31> kRuntimePatterns{"windows sdk",
                                                            "windows software development kit",
                                                            "windows software developer",
                                                            "winrt",
                                                            "microsoft visual c++",
                                                            "vs_",
                                                            "universal general midi",
                                                            "windows desktop runtime",
                                                            ".net framework",
                                                            ".net native",
                                                            ".net host",
                                                            "directx",
                                                            "microsoft asp.net",
                                                            "microsoft application error reporting",
                                                            "extension sdk",
                                                            "universal crt",
                                                            "windows app certification kit",
                                                            "visual studio setup",
                                                            "visual studio build tools",
                                                            "msi development tools",
                                                            "kits configuration installer",
                                                            "winappdeploy",
                                                            "application verifier",
                                                            "sdk arm",
                                                            "vcpp_crt",
                                                            "visual c++ runtime",
                                                            "vc++ runtime",
                                                            ".net runtime",
                                                            "directx runtime",
                                                            "edge update",
                                                            "microsoft update health"};

constexpr std::array<std::string_view, 2> kMicrosoftPublisherIds{"_8wekyb3d8bbwe",
                                                                 "_cw5n1h2txyewy"};

constexpr std::array<std::string_view, 14> kKeptMicrosoftBrands{
    "microsoft edge",          "microsoft store",
    "microsoft defender",      "microsoft bing",
    "microsoft clipchamp",     "microsoft to do",
    "microsoft onedrive",      "microsoft visual studio",
    "microsoft update health", "microsoft windows desktop runtime",
    "microsoft visual c++",    "microsoft .net",
    "microsoft asp.net",       "microsoft application error"};

bool has(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

bool is_microsoft_app(std::string_view publisher, std::string_view lower_package) {
  const auto lower = text::to_lower(publisher);
  return has(lower, "microsoft corporation") || has(lower, "microsoft windows") ||
         lower == "microsoft corp." || contains_any(lower_package, kMicrosoftPublisherIds);
}

// "microsoft 365" as a whole word: "Microsoft 365 Apps" keeps its prefix, "Microsoft 365x" not.
bool is_microsoft_365_brand(std::string_view lower) {
  constexpr std::string_view kBrand = "microsoft 365";
  if (!lower.starts_with(kBrand)) return false;
  if (lower.size() == kBrand.size()) return true;
  std::size_t pos = kBrand.size();
  return !text::is_letter_or_digit(text::next_code_point(lower, pos));
}

// Cuts a trailing "(User)" or "(64-bit)" once; false when there is none.
bool cut_trailing_label(std::string& key) {
  key.resize(detail::trim_end(key).size());
  if (!key.ends_with(')')) return false;
  const auto open = key.rfind('(');
  if (open == std::string::npos || open == 0 || key[open - 1] != ' ') return false;
  const auto inside = detail::trim(std::string_view(key).substr(open + 1, key.size() - open - 2));
  if (inside != "user" && !detail::is_bitness_label(inside, 5)) return false;
  key.resize(open);
  key.resize(detail::trim_end(key).size());
  return true;
}

}  // namespace

AppKind registry_app_kind(std::string_view display_name, std::string_view uninstall_string) {
  const auto lower = text::to_lower(display_name);
  if (contains_any(lower, kRuntimePatterns)) return AppKind::Runtime;
  if (has(lower, "visual c++") && (has(lower, "redistributable") || has(lower, "runtime")))
    return AppKind::Runtime;
  return detail::is_blank(uninstall_string) ? AppKind::SystemApp : AppKind::UserApp;
}

AppKind package_app_kind(std::string_view package_name, std::string_view package_root_folder) {
  if (is_inbox_appx_package(package_name)) return AppKind::SystemApp;
  const auto lower = text::to_lower(package_name);
  if (has(lower, ".main.") && has_runtime_package_prefix(lower)) return AppKind::SystemApp;
  if (contains_any(lower, kMicrosoftPublisherIds) &&
      !text::to_lower(package_root_folder).starts_with("c:\\users\\"))
    return AppKind::SystemApp;
  return AppKind::UserApp;
}

std::string normalize_app_display_name(std::string_view name, std::string_view publisher,
                                       std::string_view package_name) {
  const auto trimmed = detail::trim(name);
  if (trimmed.empty()) return {};
  const auto lower_package = text::to_lower(package_name);
  if (!is_microsoft_app(publisher, lower_package)) return std::string(trimmed);

  if (lower_package.starts_with("microsoft.bing") &&
      (trimmed.starts_with("MSN ") || trimmed.starts_with("msn "))) {
    const auto rest = detail::trim(trimmed.substr(4));
    if (rest.size() >= 2) return capitalize_first(rest);
  }
  const auto lower = text::to_lower(trimmed);
  if (detail::starts_with_any(lower, kKeptMicrosoftBrands) || is_microsoft_365_brand(lower))
    return std::string(trimmed);
  if (trimmed.starts_with("Microsoft ")) {
    const auto rest = detail::trim(trimmed.substr(10));
    if (rest.size() >= 3) return std::string(rest);
  }
  return std::string(trimmed);
}

std::string app_dedupe_key(std::string_view display_name) {
  auto key = text::to_lower(display_name);
  for (int i = 0; i < 2 && cut_trailing_label(key); ++i) {
  }
  key.resize(detail::trim_end(key).size());
  if (const auto blank = detail::find_last_whitespace(key); blank != std::string::npos) {
    std::size_t word = blank;
    text::next_code_point(key, word);
    if (detail::is_version_word(std::string_view(key).substr(word))) key.resize(blank);
  }
  return detail::join(detail::split_whitespace(key), " ");
}

void DedupedAppList::add(InstalledApp app) {
  auto key = app_dedupe_key(app.name);
  const auto [it, inserted] = positions_.try_emplace(std::move(key), apps_.size());
  if (inserted) {
    apps_.push_back(std::move(app));
    return;
  }
  InstalledApp& existing = apps_[it->second];
  if (!detail::is_blank(existing.install_location) || detail::is_blank(app.install_location))
    return;
  existing = std::move(app);
}

bool cmp_name_case_insensitive(std::string_view a, std::string_view b) {
  return text::to_lower(a) < text::to_lower(b);
}

void sort_apps_by_name(std::vector<InstalledApp>& apps) {
  std::vector<std::string> keys;
  keys.reserve(apps.size());
  for (const auto& app : apps) keys.push_back(text::to_lower(app.name));
  std::vector<std::size_t> order(apps.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return keys[x] < keys[y]; });
  std::vector<InstalledApp> sorted;
  sorted.reserve(apps.size());
  for (const auto i : order) sorted.push_back(std::move(apps[i]));
  apps = std::move(sorted);
}

}  // namespace tovra::apps
