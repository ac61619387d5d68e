/*
 * Converts a scan result to JSON and back, and gives the energy figure of a single finding.
 * Writing builds each finding as an object, gathers them into lists and puts these beside the
 * system summary and the totals. Reading runs the other way in the same steps for each record:
 * match the value against a key table, mark the required positions, read the fields by position,
 * then ask once whether all went well. The rule for duplicate keys is handed down from the outer
 * record to the nested ones. No state is kept between calls.
 */
#include "agent/agent_scan_result.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>

namespace tovra::agent {
namespace {

// Bytes in one GiB, 1024 x 1024 x 1024.
constexpr double kBytesPerGib = 1073741824.0;
constexpr double kStoredKwhPerGib = 0.0018;
constexpr double kKwhPerStartupEntry = 0.027;
constexpr double kProcessHours = 8.0;

// A key's index in these tables is the number the reader below passes to read() and to the list of
// optional positions, and also its place in the array form. Inserting or moving a key means
// renumbering that reader, or values land in the wrong members.
constexpr std::array<std::string_view, 7> kFileKeys = {
    "name", "path", "reason", "size_bytes", "co2_savings_g", "recommended_action", "last_modified"};
constexpr std::array<std::string_view, 7> kStartupKeys = {
    "name",          "raw_name",          "exe", "reason", "last_used_days_ago",
    "co2_savings_g", "recommended_action"};
constexpr std::array<std::string_view, 9> kProcessKeys = {
    "name",          "raw_name",          "pid", "reason", "watts", "cpu_percent", "ram_mb",
    "co2_savings_g", "recommended_action"};
constexpr std::array<std::string_view, 9> kSummaryKeys = {
    "cpu_temp_c",   "ram_used_percent", "disk_used_percent", "battery_health_percent",
    "uptime_hours", "overall_health",   "ram_band",          "disk_band",
    "uptime_band"};
constexpr std::array<std::string_view, 8> kResultKeys = {"files",
                                                         "startup",
                                                         "processes",
                                                         "system",
                                                         "total_co2_savings_g",
                                                         "total_energy_savings_kwh",
                                                         "total_size_bytes",
                                                         "scanned_at"};

// Array forms must hold every field, optional ones included (as null).
template <std::size_t N>
json::Result<json::Fields> read_fields(const json::Value& v, std::string_view name,
                                       const std::array<std::string_view, N>& keys,
                                       json::Duplicates d) {
  return json::read_record(v, json::RecordShape{name, keys, N, d});
}

// Every field except the listed optional ones must have a key.
void require_all_but(json::FieldReads& reads, std::size_t count,
                     std::initializer_list<std::size_t> optional) {
  // Works on positions in the key table, not on names. With a count of 7 and {6} as the optional
  // list, positions 0 to 5 are required; an empty list requires every position.
  for (std::size_t i = 0; i < count; ++i) {
    if (std::find(optional.begin(), optional.end(), i) == optional.end()) reads.require(i);
  }
}

// The nearest float; doubles beyond the float range are made infinite explicitly, since the
// plain conversion is undefined there.
float nearest_float(double d) {
  // The largest float is 0x1.fffffep127 and the next step up would be 2 to the 128th; this is the
  // middle of the two.
  constexpr double kRoundsToInfinity = 0x1.ffffffp127;  // halfway past the largest float
  // The middle itself goes to infinity too, as a tie rounds to the even neighbour. So 3.4e38 stays
  // finite and 1e39 becomes infinity. NaN fails both tests and is passed on by the cast.
  if (d >= kRoundsToInfinity) return std::numeric_limits<float>::infinity();
  if (d <= -kRoundsToInfinity) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

// A number too large for a float is not an error here but becomes infinite. A null is refused, as
// it is not a number.
json::Result<float> read_f32(const json::Value& v) {
  if (!v.is_number()) return std::unexpected(json::invalid_type(v, "f32"));
  return nearest_float(v.as_double());
}

// null reads as none, anything else by `reader`.
template <typename T>
json::Result<std::optional<T>> read_optional(const json::Value& v,
                                             json::Result<T> (*reader)(const json::Value&)) {
  // Only null means none. A value of the wrong type still fails with the reader's error instead of
  // being dropped quietly.
  if (v.is_null()) return std::optional<T>();
  auto value = reader(v);
  if (!value) return std::unexpected(value.error());
  return std::optional<T>(*value);
}

// Binds the number reader, so that the result takes just the JSON value, as the field reads below
// expect of a reader.
json::Result<std::optional<std::uint64_t>> read_optional_u64(const json::Value& v) {
  return read_optional(v, json::read_u64);
}

json::Result<std::optional<std::int64_t>> read_optional_i64(const json::Value& v) {
  return read_optional(v, json::read_i64);
}

// Binds the duplicate rule to a record reader. The default argument of such a reader is not
// available once it is passed as a function pointer, so the rule has to be supplied here; this way
// a nested record follows the same rule as the one around it.
template <typename Reader>
auto with(Reader reader, json::Duplicates d) {
  // Captured by value, because the lambda is used after this call has returned.
  return [reader, d](const json::Value& v) { return reader(v, d); };
}

// Each element by its record's reader; the first bad element fails the whole list.
template <typename Reader>
auto list_of(Reader reader, json::Duplicates d) {
  // The element type comes from the reader's return type; the call inside decltype is not
  // evaluated.
  return [reader, d](const json::Value& v) {
    using Item = typename decltype(reader(v, d))::value_type;
    using Out = json::Result<std::vector<Item>>;
    // Anything but an array is refused, null included, so a list without findings has to be given
    // as an empty array, which reads as an empty vector.
    if (v.kind() != json::Value::Kind::Array)
      return Out(std::unexpected(json::invalid_type(v, "a sequence")));
    std::vector<Item> items;
    items.reserve(v.items().size());
    for (const auto& element : v.items()) {
      // The rule is passed on to each element, so a key repeated inside one finding is judged like
      // one repeated in the outer record.
      auto item = reader(element, d);
      if (!item) return Out(std::unexpected(item.error()));
      items.push_back(std::move(*item));
    }
    return Out(std::move(items));
  };
}

// Tests whether a value is present, not whether it is zero: 0 days is written as 0, and only an
// absent count as null.
json::Ordered optional_unsigned(const std::optional<std::uint64_t>& u) {
  return u ? json::Ordered(*u) : json::Ordered(nullptr);
}

}  // namespace

// The size becomes a double before the division, so files below one GiB keep their share: 512 MiB
// is 0.5 GiB and gives 0.0009 kWh.
double finding_energy_kwh(const AgentFileCandidate& c) {
  return static_cast<double>(c.size_bytes) / kBytesPerGib * kStoredKwhPerGib;
}

// A flat figure that does not look at the entry: three entries come to 0.081 kWh.
double finding_energy_kwh(const AgentStartupCandidate&) {
  return kKwhPerStartupEntry;
}

// Watts times hours gives watt-hours, and the division by 1000 makes them kWh: 25 W over 8 hours
// is 200 Wh, or 0.2 kWh.
double finding_energy_kwh(const AgentProcessCandidate& c) {
  return c.watts * kProcessHours / 1000.0;
}

// The key texts are written out here and again in kFileKeys for the reader. Nothing ties the two
// together at compile time, so a renamed or added field has to be changed in both; the same holds
// for the other writers and their tables.
json::Ordered agent_file_candidate_to_json(const AgentFileCandidate& c) {
  json::Ordered out = json::Ordered::object();
  out["name"] = c.name;
  out["path"] = c.path;
  out["reason"] = c.reason;
  out["size_bytes"] = c.size_bytes;
  out["co2_savings_g"] = json::number(c.co2_savings_g);
  out["recommended_action"] = c.recommended_action;
  out["last_modified"] = json::optional_integer(c.last_modified);
  return out;
}

json::Ordered agent_startup_candidate_to_json(const AgentStartupCandidate& c) {
  json::Ordered out = json::Ordered::object();
  out["name"] = c.name;
  out["raw_name"] = c.raw_name;
  out["exe"] = c.exe;
  out["reason"] = c.reason;
  out["last_used_days_ago"] = optional_unsigned(c.last_used_days_ago);
  out["co2_savings_g"] = json::number(c.co2_savings_g);
  out["recommended_action"] = c.recommended_action;
  return out;
}

json::Ordered agent_process_candidate_to_json(const AgentProcessCandidate& c) {
  json::Ordered out = json::Ordered::object();
  out["name"] = c.name;
  out["raw_name"] = c.raw_name;
  out["pid"] = c.pid;
  out["reason"] = c.reason;
  out["watts"] = json::number(c.watts);
  out["cpu_percent"] = json::number(c.cpu_percent);  // from the float's own shortest text
  out["ram_mb"] = c.ram_mb;
  out["co2_savings_g"] = json::number(c.co2_savings_g);
  out["recommended_action"] = c.recommended_action;
  return out;
}

json::Ordered agent_system_summary_to_json(const AgentSystemSummary& s) {
  json::Ordered out = json::Ordered::object();
  out["cpu_temp_c"] = json::number(s.cpu_temp_c);
  out["ram_used_percent"] = json::number(s.ram_used_percent);
  out["disk_used_percent"] = json::number(s.disk_used_percent);
  out["battery_health_percent"] = json::number(s.battery_health_percent);
  out["uptime_hours"] = json::number(s.uptime_hours);
  out["overall_health"] = s.overall_health;
  // The bands go through the metrics module's own writer, and the reader below uses that module's
  // matching reader, so their JSON form is decided there.
  out["ram_band"] = metrics::serialize_health_band(s.ram_band);
  out["disk_band"] = metrics::serialize_health_band(s.disk_band);
  out["uptime_band"] = metrics::serialize_health_band(s.uptime_band);
  return out;
}

json::Ordered agent_scan_result_to_json(const AgentScanResult& r) {
  // Each list starts as an array, so one without findings is written as an empty array and not as
  // null, which the list reader would refuse.
  json::Ordered files = json::Ordered::array();
  for (const auto& c : r.files) files.push_back(agent_file_candidate_to_json(c));
  json::Ordered startup = json::Ordered::array();
  for (const auto& c : r.startup) startup.push_back(agent_startup_candidate_to_json(c));
  json::Ordered processes = json::Ordered::array();
  for (const auto& c : r.processes) processes.push_back(agent_process_candidate_to_json(c));
  json::Ordered out = json::Ordered::object();
  out["files"] = std::move(files);
  out["startup"] = std::move(startup);
  out["processes"] = std::move(processes);
  // The summary is written even when nothing was found, since the reader requires this key.
  out["system"] = agent_system_summary_to_json(r.system);
  out["total_co2_savings_g"] = json::number(r.total_co2_savings_g);
  out["total_energy_savings_kwh"] = json::number(r.total_energy_savings_kwh);
  out["total_size_bytes"] = r.total_size_bytes;
  out["scanned_at"] = r.scanned_at;
  return out;
}

std::string serialize_agent_scan_result(const AgentScanResult& r) {
  return json::dump_compact(agent_scan_result_to_json(r));
}

json::Result<AgentFileCandidate> agent_file_candidate_from_json(const json::Value& v,
                                                                json::Duplicates duplicates) {
  auto fields = read_fields(v, "struct AgentFileCandidate", kFileKeys, duplicates);
  if (!fields) return std::unexpected(fields.error());
  AgentFileCandidate c;
  json::FieldReads reads(*fields);
  // Position 6 is last_modified, the one field that may be missing.
  require_all_but(reads, kFileKeys.size(), {6});
  reads.read(0, c.name, json::read_string)
      .read(1, c.path, json::read_string)
      .read(2, c.reason, json::read_string)
      .read(3, c.size_bytes, json::read_u64)
      .read(4, c.co2_savings_g, json::read_f64)
      .read(5, c.recommended_action, json::read_string)
      .read(6, c.last_modified, read_optional_i64);
  // The chain above is asked for its outcome once, here. If a field failed, the partly filled
  // candidate is dropped and only the error is returned.
  if (!reads.ok()) return std::unexpected(reads.error());
  return c;
}

json::Result<AgentStartupCandidate> agent_startup_candidate_from_json(const json::Value& v,
                                                                      json::Duplicates duplicates) {
  auto fields = read_fields(v, "struct AgentStartupCandidate", kStartupKeys, duplicates);
  if (!fields) return std::unexpected(fields.error());
  AgentStartupCandidate c;
  json::FieldReads reads(*fields);
  // Position 4 is last_used_days_ago. The optional field sits in the middle of this record, so the
  // number has to follow it if the keys are reordered.
  require_all_but(reads, kStartupKeys.size(), {4});
  reads.read(0, c.name, json::read_string)
      .read(1, c.raw_name, json::read_string)
      .read(2, c.exe, json::read_string)
      .read(3, c.reason, json::read_string)
      .read(4, c.last_used_days_ago, read_optional_u64)
      .read(5, c.co2_savings_g, json::read_f64)
      .read(6, c.recommended_action, json::read_string);
  if (!reads.ok()) return std::unexpected(reads.error());
  return c;
}

json::Result<AgentProcessCandidate> agent_process_candidate_from_json(const json::Value& v,
                                                                      json::Duplicates duplicates) {
  auto fields = read_fields(v, "struct AgentProcessCandidate", kProcessKeys, duplicates);
  if (!fields) return std::unexpected(fields.error());
  AgentProcessCandidate c;
  json::FieldReads reads(*fields);
  // No position is optional: a process finding must carry all nine keys.
  require_all_but(reads, kProcessKeys.size(), {});
  reads.read(0, c.name, json::read_string)
      .read(1, c.raw_name, json::read_string)
      .read(2, c.pid, json::read_u32)
      .read(3, c.reason, json::read_string)
      .read(4, c.watts, json::read_f64)
      .read(5, c.cpu_percent, read_f32)
      .read(6, c.ram_mb, json::read_u64)
      .read(7, c.co2_savings_g, json::read_f64)
      .read(8, c.recommended_action, json::read_string);
  if (!reads.ok()) return std::unexpected(reads.error());
  return c;
}

json::Result<AgentSystemSummary> agent_system_summary_from_json(const json::Value& v,
                                                                json::Duplicates duplicates) {
  auto fields = read_fields(v, "struct AgentSystemSummary", kSummaryKeys, duplicates);
  if (!fields) return std::unexpected(fields.error());
  AgentSystemSummary s;
  json::FieldReads reads(*fields);
  // Positions 0 and 3 are cpu_temp_c and battery_health_percent, the two readings the struct holds
  // as optional.
  require_all_but(reads, kSummaryKeys.size(), {0, 3});
  reads.read(0, s.cpu_temp_c, json::read_optional_f64)
      .read(1, s.ram_used_percent, json::read_f64)
      .read(2, s.disk_used_percent, json::read_f64)
      .read(3, s.battery_health_percent, json::read_optional_f64)
      .read(4, s.uptime_hours, json::read_f64)
      .read(5, s.overall_health, json::read_string)
      .read(6, s.ram_band, metrics::from_value_health_band)
      .read(7, s.disk_band, metrics::from_value_health_band)
      .read(8, s.uptime_band, metrics::from_value_health_band);
  if (!reads.ok()) return std::unexpected(reads.error());
  return s;
}

json::Result<AgentScanResult> agent_scan_result_from_json(const json::Value& v,
                                                          json::Duplicates duplicates) {
  auto fields = read_fields(v, "struct AgentScanResult", kResultKeys, duplicates);
  if (!fields) return std::unexpected(fields.error());
  AgentScanResult r;
  json::FieldReads reads(*fields);
  // All eight keys are needed, so even a scan that found nothing must bring its three lists, the
  // summary and the totals.
  require_all_but(reads, kResultKeys.size(), {});
  // The nested readers are wrapped to carry the caller's duplicate rule, and one bad finding fails
  // the whole result. The totals are taken as given: they are not recomputed from the lists or
  // compared with them.
  reads.read(0, r.files, list_of(agent_file_candidate_from_json, duplicates))
      .read(1, r.startup, list_of(agent_startup_candidate_from_json, duplicates))
      .read(2, r.processes, list_of(agent_process_candidate_from_json, duplicates))
      .read(3, r.system, with(agent_system_summary_from_json, duplicates))
      .read(4, r.total_co2_savings_g, json::read_f64)
      .read(5, r.total_energy_savings_kwh, json::read_f64)
      .read(6, r.total_size_bytes, json::read_u64)
      .read(7, r.scanned_at, json::read_string);
  if (!reads.ok()) return std::unexpected(reads.error());
  return r;
}

// Refuses repeated keys at every level, as the rule travels down into the lists and the summary.
json::Result<AgentScanResult> deserialize_agent_scan_result(const json::Value& v) {
  return agent_scan_result_from_json(v, json::Duplicates::Reject);
}

void sort_agent_file_candidates_by_size(std::vector<AgentFileCandidate>& files) {
  std::stable_sort(files.begin(), files.end(),
                   [](const AgentFileCandidate& a, const AgentFileCandidate& b) {
                     // The comparison has to stay strict. With >= two equal sizes would each come
                     // before the other, which std::stable_sort does not allow. Sizes 5, 9, 5
                     // become 9, 5, 5, with the first 5 still ahead of the second.
                     return a.size_bytes > b.size_bytes;
                   });
}

}  // namespace tovra::agent
