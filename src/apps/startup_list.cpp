#include "apps/startup_list.hpp"

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <vector>

#include "apps/command_line.hpp"
#include "apps/friendly_name.hpp"
#include "apps/program_safety.hpp"
#include "apps/startup_program.hpp"
#include "apps/text_steps.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "core/text_case.hpp"
#include "platform/process_runners.hpp"
#include "scripts/embedded_scripts.hpp"

namespace tovra::apps {
namespace {

constexpr std::string_view kDisabledPrefix = "disabled_";

// One row of the listing script; a key that is missing or of another type keeps its default.
struct ScriptRow {
  std::string name;
  std::string command;
  std::string location;
  std::string user;
  bool is_disabled = false;
  std::string approved_state = "unknown";
  bool task_disabled = false;
};

std::string text_or(const json::Value& row, std::string_view key, std::string fallback) {
  const json::Value* v = row.find(key);
  return v && v->kind() == json::Value::Kind::String ? v->as_string() : fallback;
}

bool bool_or(const json::Value& row, std::string_view key, bool fallback) {
  const json::Value* v = row.find(key);
  return v && v->kind() == json::Value::Kind::Bool ? v->as_bool() : fallback;
}

ScriptRow read_row(const json::Value& row) {
  return {text_or(row, "Name", ""),           text_or(row, "Command", ""),
          text_or(row, "Location", ""),       text_or(row, "User", ""),
          bool_or(row, "IsDisabled", false),  text_or(row, "ApprovedState", "unknown"),
          bool_or(row, "TaskDisabled", false)};
}

// The reported name without a leading "disabled_" (any case, after trimming).
std::string clean_name(const std::string& name) {
  const auto trimmed = detail::trim(name);
  if (text::to_lower(trimmed).starts_with(kDisabledPrefix))
    return std::string(detail::drop_chars(trimmed, kDisabledPrefix.size()));
  return name;
}

std::string merge_key(const std::string& command, const std::string& clean) {
  const auto exe = exe_name_from_command(command);
  if (!exe.empty()) return "exe:" + exe;
  return "name:" + text::to_lower(detail::trim(clean));
}

const char* yes_no(bool b) {
  return b ? "true" : "false";
}

// ["a", "b\\c"]: each item quoted, backslashes and quotes escaped.
std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += '"';
    for (const char c : items[i]) {
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

void add_source(StartupProgram& entry, const std::string& location) {
  if (!location.empty() &&
      std::find(entry.sources.begin(), entry.sources.end(), location) == entry.sources.end())
    entry.sources.push_back(location);
}

}  // namespace

std::expected<std::string, std::string> startup_programs_from_output(std::string_view output) {
  const auto trimmed = detail::trim(output);
  if (trimmed.empty()) return std::string("[]");
  const auto parsed = json::parse(trimmed);
  if (!parsed) return std::string(trimmed);

  std::vector<json::Value> elements;
  if (parsed->kind() == json::Value::Kind::Array)
    elements = parsed->items();
  else
    elements.push_back(*parsed);

  std::unordered_map<std::string, StartupProgram> entries;
  std::vector<std::string> order;
  for (const auto& element : elements) {
    if (element.kind() != json::Value::Kind::Object) continue;
    const auto row = read_row(element);
    if (row.name.empty() && row.command.empty()) continue;
    const auto clean = clean_name(row.name);
    const auto key = merge_key(row.command, clean);
    const auto display = friendly_app_name(row.name, row.command);
    log::tagged("startup-state", "key=" + key + " display=" + display + " raw=" + row.name +
                                     " loc=" + row.location + " approved=" + row.approved_state +
                                     " taskDisabled=" + yes_no(row.task_disabled) +
                                     " -> disabled=" + yes_no(row.is_disabled));

    const auto found = entries.find(key);
    if (found == entries.end()) {
      StartupProgram entry{clean,    display, row.command,     row.location,
                           row.user, {},      row.is_disabled, ""};
      add_source(entry, row.location);
      entries.emplace(key, std::move(entry));
      order.push_back(key);
      continue;
    }
    auto& entry = found->second;
    add_source(entry, row.location);
    // The more specific place wins; on a tie the first row seen stays.
    if (location_kind(row.location) < location_kind(entry.location)) {
      entry.name = clean;
      entry.display_name = display;
      entry.command = row.command;
      entry.location = row.location;
      entry.user = row.user;
    }
    if (text::to_lower(entry.name).starts_with(kDisabledPrefix) && !row.is_disabled)
      entry.name = clean;
    if (row.is_disabled) entry.is_disabled = true;
  }

  std::vector<StartupProgram> list;
  list.reserve(order.size());
  for (const auto& key : order) {
    auto entry = std::move(entries.at(key));
    std::stable_sort(entry.sources.begin(), entry.sources.end(),
                     [](const std::string& a, const std::string& b) {
                       return location_kind(a) < location_kind(b);
                     });
    if (!entry.sources.empty()) entry.location = entry.sources.front();
    entry.safety =
        classify_entry_safety(entry.name, entry.display_name, entry.command, entry.location);
    list.push_back(std::move(entry));
  }

  log::tagged("startup-final", "merged count = " + std::to_string(list.size()));
  for (const auto& entry : list)
    log::tagged("startup-final", "  name=" + entry.name + " display=" + entry.display_name +
                                     " disabled=" + yes_no(entry.is_disabled) +
                                     " sources=" + quoted_list(entry.sources));
  try {
    return write_startup_program_list(list);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("Failed to serialize startup programs: ") + e.what());
  }
}

std::expected<std::string, std::string> read_startup_programs() {
  const auto output = platform::run_powershell_query(scripts::startup_list_ps1());
  if (!output) return std::unexpected("Failed to get startup programs: " + output.error());
  return startup_programs_from_output(*output);
}

}  // namespace tovra::apps
