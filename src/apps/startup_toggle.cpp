#include "apps/startup_toggle.hpp"

#include <array>

#include "apps/text_steps.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "platform/powershell_text.hpp"
#include "platform/process_runners.hpp"
#include "scripts/embedded_scripts.hpp"

namespace tovra::apps {
namespace {

std::string text_or(const json::Value& object, std::string_view key, std::string_view fallback) {
  const json::Value* v = object.find(key);
  return std::string(v && v->kind() == json::Value::Kind::String ? std::string_view(v->as_string())
                                                                 : fallback);
}

void log_restore_results(std::string_view name, const json::Value& answer) {
  const json::Value* results = answer.find("restore_results");
  if (results == nullptr || results->kind() != json::Value::Kind::Array) return;
  for (const auto& r : results->items()) {
    log::tagged(
        "startup-enable",
        std::string("name=").append(name) + " scope=" + text_or(r, "scope", "?") +
            " source=" + text_or(r, "source", "-") + " action=" + text_or(r, "action", "-") +
            " reason=" + text_or(r, "reason", "-") + " command=" + text_or(r, "command", ""));
  }
}

// The script's own failures, kept out of the answer's verdict but not out of the log.
void log_script_errors(std::string_view name, const json::Value& answer) {
  const json::Value* errors = answer.find("errors");
  if (errors == nullptr || errors->kind() != json::Value::Kind::Array || errors->items().empty())
    return;
  std::string line = std::string("name=").append(name) + " errors=";
  for (std::size_t i = 0; i < errors->items().size(); ++i) {
    if (i) line += " | ";
    const auto& error = errors->items()[i];
    line += error.kind() == json::Value::Kind::String ? error.as_string() : error.describe();
  }
  log::tagged("startup-toggle", line);
}

}  // namespace

std::string startup_toggle_script(std::string_view name, bool enabled) {
  std::string script(enabled ? scripts::startup_enable_ps1() : scripts::startup_disable_ps1());
  const auto literal = platform::powershell_quote_body(name);
  for (auto at = script.find(kStartupNamePlaceholder); at != std::string::npos;
       at = script.find(kStartupNamePlaceholder, at + literal.size()))
    script.replace(at, kStartupNamePlaceholder.size(), literal);
  return script;
}

std::expected<std::string, std::string> set_startup_entry_state(std::string_view name,
                                                                bool enabled) {
  const std::string_view action = enabled ? "enable" : "disable";
  // A blank name would address every value and task without a name of its own.
  if (detail::is_blank(name))
    return std::unexpected("Cannot " + std::string(action) + " a startup entry without a name");

  const std::array<std::string, 2> args{
      "-EncodedCommand", platform::powershell_encoded_command(platform::powershell_utf8_script(
                             startup_toggle_script(name, enabled)))};
  const auto run = platform::run_powershell_with(args);
  if (!run) return std::unexpected("Failed to run PowerShell: " + run.error());

  const std::string quoted_name = std::string("'").append(name) + "'";
  log::tagged("startup-toggle", std::string("name=").append(name) +
                                    " enabled=" + (enabled ? "true" : "false") +
                                    " stdout=" + run->out + " stderr=" + run->err);
  if (run->exit_code != 0)
    return std::unexpected("Failed to " + std::string(action) + " " + quoted_name + ": " +
                           run->err);
  if (run->out.empty())
    return std::unexpected(std::string("Empty response from PowerShell while ") +
                           (enabled ? "enabling" : "disabling") + " " + quoted_name);
  const auto answer = json::parse(run->out);
  if (!answer)
    return std::unexpected("Unparseable PowerShell output: " + answer.error() +
                           " (raw: " + run->out + ")");
  if (enabled) log_restore_results(name, *answer);
  const json::Value* found = answer->find("found");
  if (found == nullptr || found->kind() != json::Value::Kind::Bool || !found->as_bool())
    return std::unexpected("Could not find startup entry to " + std::string(action) + " for " +
                           quoted_name +
                           ". It may be managed by the application itself. Raw: " + run->out);
  log_script_errors(name, *answer);
  return run->out;
}

}  // namespace tovra::apps
