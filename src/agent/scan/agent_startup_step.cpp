/*
 * Finds programs started from the Run keys whose last launch, by Explorer's usage records, lies
 * too far back or cannot be found. `run_entries` gathers names and commands, the program path is
 * cut out of each command, and its file name is looked up among the decoded record names. A key
 * that cannot be opened or read gives fewer entries or no date, not an error, and an entry without
 * a date is reported too. Nothing is kept between entries: each lookup walks the usage records
 * again.
 */
#include "agent/scan/agent_startup_step.hpp"

#include <algorithm>
#include <utility>

#include "apps/command_line.hpp"
#include "apps/friendly_name.hpp"
#include "apps/startup_program.hpp"
#include "core/clock.hpp"
#include "core/text.hpp"
#include "core/text_case.hpp"
#include "platform/registry.hpp"

namespace tovra::agent {
namespace {

using platform::RegistryHive;
using platform::RegistryKey;
using platform::RegistryValue;
using platform::RegistryValueType;

constexpr std::string_view kUserAssistKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\UserAssist";

constexpr std::uint64_t kRecentDays = 30;
constexpr double kKwhPerEntry = 0.027;

// Usage records: the last launch as a FILETIME at this offset of records at least this long.
constexpr std::size_t kLaunchTimeOffset = 60;
// 60 + 8: the shortest record that holds the whole eight-byte time. The byte loop in
// `launch_unix_seconds` relies on this check.
constexpr std::size_t kMinRecordBytes = 68;
// A FILETIME counts units of 100 ns from the start of 1601; this is its value at the start of
// 1970.
constexpr std::uint64_t kFiletimeOfUnixEpoch = 116444736000000000ull;
constexpr std::uint64_t kFiletimeUnitsPerSecond = 10000000ull;
constexpr std::int64_t kSecondsPerDay = 86400;

// A string value's text as the registry gives it: trailing NULs dropped, the items of a
// multi-string joined by line feeds, references left unexpanded. None for other types.
std::optional<std::string> command_text(const RegistryValue& value) {
  std::string text;
  switch (value.type()) {
    case RegistryValueType::String:
    case RegistryValueType::ExpandString:
      text = *value.text();
      break;
    case RegistryValueType::MultiString: {
      // Empty items at the end are dropped so that the joined text has no stray line feeds there;
      // empty items in between stay.
      auto items = *value.strings();
      while (!items.empty() && items.back().empty()) items.pop_back();
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += '\n';
        text += items[i];
      }
      break;
    }
    default:
      return std::nullopt;
  }
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// Pairs of value name and command. A hive that cannot be opened or read is passed over, and a
// program entered in both hives appears twice.
std::vector<std::pair<std::string, std::string>> run_entries() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto hive : {RegistryHive::CurrentUser, RegistryHive::LocalMachine}) {
    const auto key = RegistryKey::open(hive, apps::kRunKey);
    if (!key) continue;
    const auto values = key->values();
    if (!values) continue;
    for (const auto& named : *values) {
      // This program's own entry is no finding: it is how the agent runs at all.
      if (text::to_lower(named.name) == text::to_lower(apps::kAutostartValue)) continue;
      if (auto command = command_text(named.value))
        out.emplace_back(named.name, std::move(*command));
    }
  }
  return out;
}

std::optional<std::int64_t> launch_unix_seconds(const std::vector<std::uint8_t>& record) {
  if (record.size() < kMinRecordBytes) return std::nullopt;
  std::uint64_t filetime = 0;
  // Put together from the lowest byte up, so the result does not depend on the byte order of the
  // host.
  for (std::size_t i = 0; i < 8; ++i)
    filetime |= std::uint64_t{record[kLaunchTimeOffset + i]} << (8 * i);
  // Must come before the subtraction, which is unsigned and would wrap to a huge number for an
  // earlier time.
  if (filetime <= kFiletimeOfUnixEpoch) return std::nullopt;  // no launch recorded
  return static_cast<std::int64_t>((filetime - kFiletimeOfUnixEpoch) / kFiletimeUnitsPerSecond);
}

}  // namespace

std::string rot13(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Counted from the first letter and wrapped at 26: 'n' is 13, 13 + 13 = 26 gives 0, hence 'a'.
    // Since 13 is half of 26, the same call both encodes and decodes.
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>('a' + (c - 'a' + 13) % 26);
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>('A' + (c - 'A' + 13) % 26);
  }
  return out;
}

std::string exe_path_from_command_line(std::string_view command) {
  const auto trimmed = text::trim_unicode_whitespace(command);
  if (trimmed.empty()) return {};
  if (trimmed.front() == '"') {
    // The search starts behind the opening quote: "C:\a b\c.exe" /s in quotes as shown gives C:\a
    // b\c.exe, its space kept.
    const auto close = trimmed.find('"', 1);
    if (close != std::string_view::npos) return std::string(trimmed.substr(1, close - 1));
  }
  return std::string(trimmed.substr(0, trimmed.find(' ')));
}

std::optional<std::uint64_t> read_userassist_last_use(std::string_view file_name) {
  const std::string target = text::to_lower(file_name);
  // Every name ends with the empty text, so an empty target would match all records.
  if (target.empty()) return std::nullopt;
  const auto user_assist = RegistryKey::open(RegistryHive::CurrentUser, kUserAssistKey);
  if (!user_assist) return std::nullopt;
  const std::int64_t now = core::clock().unix_seconds();
  const auto kinds = user_assist->subkey_names();
  if (!kinds) return std::nullopt;
  std::optional<std::uint64_t> fewest;
  for (const auto& kind : *kinds) {
    const auto count = RegistryKey::open(RegistryHive::CurrentUser,
                                         std::string(kUserAssistKey) + "\\" + kind + "\\Count");
    if (!count) continue;
    const auto values = count->values();
    if (!values) continue;
    for (const auto& named : *values) {
      // Explorer stores these value names in ROT13, so they are decoded before the comparison.
      if (!text::to_lower(rot13(named.name)).ends_with(target)) continue;
      const auto bytes = named.value.bytes();
      if (!bytes) continue;
      const auto launched = launch_unix_seconds(*bytes);
      // A launch after `now` would give a negative difference, which the cast below would turn
      // into an enormous number of days.
      if (!launched || *launched > now) continue;  // none, or in the future
      // Division drops the part day: 30 days and 23 hours count as 30.
      const auto days = static_cast<std::uint64_t>((now - *launched) / kSecondsPerDay);
      // Several records may match, under one kind or several; the smallest age is the latest
      // launch.
      fewest = fewest ? std::min(*fewest, days) : days;
    }
  }
  return fewest;
}

std::vector<AgentStartupCandidate> scan_startup_candidates(double grid) {
  std::vector<AgentStartupCandidate> out;
  for (const auto& [value_name, command] : run_entries()) {
    std::string exe = exe_path_from_command_line(command);
    const auto file = apps::windows_file_name(exe);
    const auto days = file.empty() ? std::nullopt : read_userassist_last_use(file);
    // 30 days still counts as recent and 31 becomes a finding. No known date also passes on to a
    // finding, including when the command yields no file name.
    if (days && *days <= kRecentDays) continue;
    AgentStartupCandidate c;
    c.name = apps::friendly_app_name(value_name, exe);
    if (c.name.empty()) c.name = value_name;
    c.raw_name = value_name;
    c.reason =
        days ? "Not launched in " + std::to_string(*days) + " days" : "No usage record found";
    c.last_used_days_ago = days;
    // Kilowatt-hours times grams per kilowatt-hour: at an intensity of 400, 0.027 * 400 gives 10.8
    // g.
    c.co2_savings_g = kKwhPerEntry * grid;
    c.recommended_action = "Disable from startup";
    // Moved only now, because the friendly name above still reads it.
    c.exe = std::move(exe);
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace tovra::agent
