#include "apps/friendly_name.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "apps/command_line.hpp"
#include "apps/text_steps.hpp"
#include "core/text_case.hpp"

namespace tovra::apps {
namespace {

using Row = std::pair<std::string_view, std::string_view>;

constexpr std::array<Row, 7> kReverseDomainAppIds{{
    {"org.whispersystems.", "Signal"},
    {"com.microsoft.teams", "Microsoft Teams"},
    {"com.microsoft.onedrive", "OneDrive"},
    {"com.docker.", "Docker"},
    {"com.1password.", "1Password"},
    {"com.spotify.", "Spotify"},
    {"com.slack.", "Slack"},
}};

constexpr std::array<std::string_view, 8> kGenericFirstLabels{"io",  "co",  "ai",  "com",
                                                              "org", "net", "app", "dev"};

constexpr std::array<std::string_view, 6> kCandidateSuffixes{".exe",     ".service", "service",
                                                             "provider", "64",       "w"};

constexpr std::array<Row, 45> kKnownExeNames{{
    {"rtkaudservice", "Realtek Audio Service"},
    {"rtkauduservice", "Realtek Audio Service"},
    {"rtkauduservice64", "Realtek Audio Service"},
    {"rtkntservice", "Realtek NT Service"},
    {"igfxtray", "Intel Graphics Tray"},
    {"igfxpers", "Intel Graphics Persistence"},
    {"hkcmd", "Intel Hotkey Command"},
    {"intelgraphicssoftware", "Intel Graphics Service"},
    {"intelgraphicssoftwareservice", "Intel Graphics Service"},
    {"hpmsgsvc", "HP Message Service"},
    {"hpsupportsolutionsframeworkservice", "HP Support Assistant"},
    {"hpsvcsscan", "HP Services Scan"},
    {"touchpointanalyticsclientservice", "HP Analytics Service"},
    {"officeclicktorun", "Office Click-to-Run"},
    {"microsoftstartfeedprovider", "Microsoft Start Feed"},
    {"microsoftstartfeed", "Microsoft Start Feed"},
    {"microsoftedgeupdate", "Microsoft Edge Update"},
    {"msedge", "Microsoft Edge"},
    {"msedgewebview2", "Microsoft Edge WebView2"},
    {"explorer", "Windows Explorer"},
    {"conhost", "Console Host"},
    {"svchost", "Windows Service Host"},
    {"csrss", "Client Server Runtime"},
    {"smss", "Session Manager"},
    {"lsass", "Security Authority"},
    {"services", "Service Control Manager"},
    {"taskhost", "Task Host"},
    {"taskhostw", "Task Host"},
    {"lockapp", "Lock Screen"},
    {"searchindexer", "Windows Search Indexer"},
    {"searchhost", "Windows Search"},
    {"searchapp", "Windows Search"},
    {"wudfhost", "Windows Driver Framework Host"},
    {"shellexperiencehost", "Windows Shell"},
    {"startmenuexperiencehost", "Start Menu"},
    {"applicationframehost", "Windows App Host"},
    {"runtimebroker", "Runtime Broker"},
    {"systemsettings", "Windows Settings"},
    {"sihost", "Shell Infrastructure Host"},
    {"ctfmon", "Text Input Services"},
    {"audiodg", "Windows Audio"},
    {"spoolsv", "Print Spooler"},
    {"dwm", "Desktop Window Manager"},
    {"textinputhost", "Windows Text Input"},
    {"dataexchangehost", "Data Exchange Host"},
}};

struct VendorPrefix {
  std::string_view prefix;
  std::string_view vendor;
  bool needs_boundary;
};

constexpr std::array<VendorPrefix, 4> kVendorNamePrefixes{{
    {"rtk", "Realtek", true},
    {"intel", "Intel", true},
    {"hp", "HP", false},
    {"igfx", "Intel Graphics", true},
}};

constexpr std::array<Row, 5> kNameTokenExpansions{{
    {"svcs", "Services"},
    {"svc", "Service"},
    {"msg", "Message"},
    {"aud", "Audio"},
    {"auth", "Authentication"},
}};

bool is_ascii_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_ascii_lower(char c) {
  return c >= 'a' && c <= 'z';
}

std::string remove_dots(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '.') out += c;
  return out;
}

// Step 3: application ids with a known owner.
std::optional<std::string> known_app_id(std::string_view base, std::string_view lower) {
  for (const auto& [prefix, display] : kReverseDomainAppIds)
    if (lower.starts_with(prefix)) return std::string(display);
  if (!lower.starts_with("com.github.")) return std::nullopt;
  const auto rest = detail::drop_chars(base, 11);
  const auto dot = rest.rfind('.');
  const auto last = dot == std::string_view::npos ? rest : rest.substr(dot + 1);
  const auto last_lower = text::to_lower(last);
  if (last_lower.empty() || last_lower == "app" || last_lower == "desktop") return "GitHub";
  return "GitHub " + capitalize_first(last_lower);
}

// Step 5: "tld.vendor.App" ids name the app in their last label.
std::optional<std::string> reverse_domain_last_label(std::string_view base) {
  const auto first_dot = base.find('.');
  const auto last_dot = base.rfind('.');
  if (first_dot == std::string_view::npos || first_dot == last_dot) return std::nullopt;
  const auto first = text::to_lower(base.substr(0, first_dot));
  const auto last = base.substr(last_dot + 1);
  if (last.empty() || !detail::equals_any(first, kGenericFirstLabels)) return std::nullopt;
  return std::string(last);
}

// Step 6: the executable's name, with or without its usual suffixes, in a table of known ones.
std::optional<std::string> known_executable(std::string_view lower) {
  std::vector<std::string> candidates{std::string(lower), remove_dots(lower)};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string form = candidates[i];
    for (const auto suffix : kCandidateSuffixes)
      if (form.size() > suffix.size() && form.ends_with(suffix))
        candidates.push_back(form.substr(0, form.size() - suffix.size()));
  }
  if (lower.ends_with(".exe")) {
    const auto stem = lower.substr(0, lower.size() - 4);
    if (stem.size() > 2 && stem.ends_with("64"))
      candidates.emplace_back(lower.substr(0, lower.size() - 6));
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  for (const auto& candidate : candidates)
    for (const auto& [key, display] : kKnownExeNames)
      if (candidate == key) return std::string(display);
  return std::nullopt;
}

// Step 7.3: a lower-case run such as "hpwmisvc" split at its known abbreviations.
std::string split_by_tokens(std::string_view s) {
  const auto t = text::to_lower(s);
  const auto token_at = [&](std::size_t i) -> const Row* {
    for (const auto& row : kNameTokenExpansions)
      if (std::string_view(t).substr(i).starts_with(row.first)) return &row;
    return nullptr;
  };
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < t.size()) {
    if (const Row* row = token_at(i)) {
      words.emplace_back(row->second);
      i += row->first.size();
      continue;
    }
    std::size_t j = i;
    text::next_code_point(t, j);
    while (j < t.size() && token_at(j) == nullptr) text::next_code_point(t, j);
    words.push_back(capitalize_first(std::string_view(t).substr(i, j - i)));
    i = j;
  }
  std::string out;
  for (std::size_t w = 0; w < words.size(); ++w) out += (w ? " " : "") + words[w];
  return out;
}

// Step 7.4: "AudioSwitch" becomes "Audio Switch"; runs of capitals such as "NGUI" stay together.
std::string split_at_capitals(std::string_view s) {
  std::string spaced;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (i > 0 && is_ascii_upper(c)) {
      const char previous = s[i - 1];
      const char next = i + 1 < s.size() ? s[i + 1] : ' ';
      if (is_ascii_lower(previous) || detail::is_ascii_digit(previous) || is_ascii_lower(next))
        spaced += ' ';
    }
    spaced += c;
  }
  return detail::join(detail::split_whitespace(spaced), " ");
}

// Step 7: vendor-prefixed names such as "RtkNGUI64" or "HPAudioSwitch".
std::optional<std::string> vendor_prefixed(std::string_view base, std::string_view lower) {
  if (detail::char_count(lower) < 3) return std::nullopt;
  for (const auto& row : kVendorNamePrefixes) {
    if (!lower.starts_with(row.prefix) || lower.size() <= row.prefix.size()) continue;
    auto rest = detail::drop_chars(base, row.prefix.size());
    if (row.needs_boundary) {
      const char next = rest.empty() ? '\0' : rest.front();
      if (!is_ascii_upper(next) && !detail::is_ascii_digit(next)) continue;
    }
    if (text::to_lower(rest).ends_with("64")) rest.remove_suffix(2);
    const auto squeezed = remove_dots(rest);
    auto words = !squeezed.empty() && is_ascii_lower(squeezed.front())
                     ? split_by_tokens(squeezed)
                     : split_at_capitals(squeezed);
    for (std::size_t at; (at = words.find("Software Service")) != std::string::npos;)
      words.replace(at, 16, "Service");
    return std::string(row.vendor) + " " + std::string(detail::trim(words));
  }
  return std::nullopt;
}

}  // namespace

std::string capitalize_first(std::string_view s) {
  if (s.empty()) return {};
  std::size_t end = 0;
  text::next_code_point(s, end);
  return text::to_upper(s.substr(0, end)) + std::string(s.substr(end));
}

std::string friendly_app_name(std::string_view name, std::string_view command) {
  std::string_view base = detail::trim(name);
  if (text::to_lower(base).starts_with("disabled_")) base = detail::drop_chars(base, 9);

  if (base.empty()) {
    const auto exe = exe_name_from_command(command);
    return exe.empty() ? std::string() : capitalize_first(exe);
  }

  const auto lower = text::to_lower(base);
  if (auto n = known_app_id(base, lower)) return *n;
  if (base.starts_with("electron.app.") && base.size() > 13) return std::string(base.substr(13));
  if (auto n = reverse_domain_last_label(base)) return *n;
  if (auto n = known_executable(lower)) return *n;
  if (auto n = vendor_prefixed(base, lower)) return *n;

  if (base.find(' ') != std::string_view::npos || is_ascii_upper(base.front()))
    return std::string(base);
  const auto exe = exe_name_from_command(command);
  return exe.empty() ? std::string(base) : capitalize_first(exe);
}

}  // namespace tovra::apps
