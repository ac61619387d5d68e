#include "device/event_log.hpp"

#include <array>

#include "platform/process_runners.hpp"

namespace tovra::device {
namespace {

constexpr std::string_view kEntryName = "struct EventEntry";

// Each field may come under either of two keys, but only once in all.
json::Result<EventEntry> entry_from_object(const json::Value& value) {
  const json::Value* time = nullptr;
  const json::Value* id = nullptr;
  for (const auto& [key, member] : value.members()) {
    const json::Value** slot = nullptr;
    std::string_view field;
    if (key == "Time" || key == "time") {
      slot = &time;
      field = "time";
    } else if (key == "EventId" || key == "event_id") {
      slot = &id;
      field = "event_id";
    } else {
      continue;
    }
    if (*slot != nullptr) return std::unexpected(json::duplicate_field(field));
    *slot = &member;
  }
  if (time == nullptr) return std::unexpected(json::missing_field("time"));
  if (id == nullptr) return std::unexpected(json::missing_field("event_id"));
  EventEntry entry;
  auto text = json::read_string(*time);
  if (!text) return std::unexpected(text.error());
  auto number = json::read_u32(*id);
  if (!number) return std::unexpected(number.error());
  entry.time = std::move(*text);
  entry.event_id = *number;
  return entry;
}

}  // namespace

json::Result<EventEntry> event_entry_from_json(const json::Value& value) {
  if (value.kind() == json::Value::Kind::Object) return entry_from_object(value);
  if (value.kind() != json::Value::Kind::Array)
    return std::unexpected(json::invalid_type(value, kEntryName));
  const auto& items = value.items();
  if (items.size() != 2)
    return std::unexpected("invalid length " + std::to_string(items.size()) + ", expected " +
                           std::string(kEntryName) + " with 2 elements");
  auto text = json::read_string(items[0]);
  if (!text) return std::unexpected(text.error());
  auto number = json::read_u32(items[1]);
  if (!number) return std::unexpected(number.error());
  return EventEntry{std::move(*text), *number};
}

std::vector<EventEntry> parse_event_entries(std::string_view output) {
  if (output.empty() || output == "null") return {};
  const auto value = json::parse(output);
  if (!value) return {};
  if (value->kind() == json::Value::Kind::Array) {
    std::vector<EventEntry> entries;
    entries.reserve(value->items().size());
    bool readable = true;
    for (const auto& item : value->items()) {
      auto entry = event_entry_from_json(item);
      if (!entry) {
        readable = false;
        break;
      }
      entries.push_back(std::move(*entry));
    }
    if (readable) return entries;
  }
  // A lone record; a two-element array may be one record in its array form.
  if (auto single = event_entry_from_json(*value)) return {std::move(*single)};
  return {};
}

std::optional<core::LocalDateTime> parse_event_time(std::string_view text) {
  // yyyy-MM-ddTHH:mm:ss
  if (text.size() != 19 || text[10] != 'T' || text[13] != ':' || text[16] != ':') return {};
  const auto date = core::parse_date(text.substr(0, 10));
  if (!date) return {};
  unsigned parts[3] = {};
  for (int i = 0; i < 3; ++i) {
    const char hi = text[11 + i * 3], lo = text[12 + i * 3];
    if (hi < '0' || hi > '9' || lo < '0' || lo > '9') return {};
    parts[i] = static_cast<unsigned>((hi - '0') * 10 + (lo - '0'));
  }
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return {};
  return core::LocalDateTime{static_cast<int>(date->year()),
                             static_cast<unsigned>(date->month()),
                             static_cast<unsigned>(date->day()),
                             parts[0],
                             parts[1],
                             parts[2]};
}

namespace {

constexpr std::string_view kScriptStart = R"ps(
$since = (Get-Date).AddDays(-7)
$culture = [System.Globalization.CultureInfo]::InvariantCulture
function Mark($time, $id) {
  [pscustomobject]@{ Time = $time.ToString('yyyy-MM-ddTHH:mm:ss', $culture); EventId = $id }
}
$events = @()
try {
  $events += @(Get-WinEvent -FilterHashtable @{ LogName = 'System'; Id = 6005, 6006; StartTime = $since } -ErrorAction SilentlyContinue |
    ForEach-Object { Mark $_.TimeCreated $_.Id })
} catch {}
try {
  $events += @(Get-WinEvent -FilterHashtable @{ LogName = 'System'; ProviderName = 'Microsoft-Windows-Kernel-General'; Id = 12; StartTime = $since } -ErrorAction SilentlyContinue |
    ForEach-Object { Mark $_.TimeCreated 12 })
} catch {}
)ps";

constexpr std::string_view kDropShortSleeps = R"ps(try {
  $power = @(Get-WinEvent -FilterHashtable @{ LogName = 'System'; ProviderName = 'Microsoft-Windows-Kernel-Power'; Id = 42, 107; StartTime = $since } -ErrorAction SilentlyContinue |
    Sort-Object TimeCreated)
  $i = 0
  while ($i -lt $power.Count) {
    $e = $power[$i]
    if ($e.Id -eq 42 -and $i + 1 -lt $power.Count -and $power[$i + 1].Id -eq 107 -and
        ($power[$i + 1].TimeCreated - $e.TimeCreated).TotalSeconds -lt 10) { $i += 2; continue }
    $events += Mark $e.TimeCreated $e.Id
    $i += 1
  }
} catch {}
)ps";

constexpr std::string_view kKeepShortSleeps = R"ps(try {
  $events += @(Get-WinEvent -FilterHashtable @{ LogName = 'System'; ProviderName = 'Microsoft-Windows-Kernel-Power'; Id = 42, 107; StartTime = $since } -ErrorAction SilentlyContinue |
    ForEach-Object { Mark $_.TimeCreated $_.Id })
} catch {}
)ps";

constexpr std::string_view kScriptEnd =
    "if ($events.Count -gt 0) { $events | Sort-Object Time | ConvertTo-Json -Compress }\n";

}  // namespace

std::string power_events_script(ShortSleeps short_sleeps) {
  std::string script(kScriptStart);
  script += short_sleeps == ShortSleeps::Drop ? kDropShortSleeps : kKeepShortSleeps;
  script += kScriptEnd;
  return script;
}

std::expected<std::vector<EventEntry>, std::string> query_event_log(std::string_view script) {
  const auto output = platform::run_powershell_query(script);
  if (!output) return std::unexpected("Failed to query event log: " + output.error());
  return parse_event_entries(*output);
}

}  // namespace tovra::device
