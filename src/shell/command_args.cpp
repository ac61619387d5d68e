/*
 * Looks up a command's arguments in the page's JSON object and converts each through a core JSON
 * reader, turning a missing key or a reader's complaint into one wording of error. The required
 * forms go through record, optional_text handles absence itself, and check runs the same readers
 * but keeps only success or failure.
 */
#include "shell/command_args.hpp"

namespace tovra::shell {

const json::Value* CommandArgs::find(std::string_view key) const {
  // Arguments that are not an object count as having no keys, so a required read reports its key
  // as missing.
  if (args_.kind() != json::Value::Kind::Object) return nullptr;
  return args_.find(key);  // the page's later value counts
}

std::string CommandArgs::invalid(std::string_view key, std::string_view complaint) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ +
         "`: " + std::string(complaint);
}

// For key path of scan_files this gives: invalid args `path` for command `scan_files`: command
// scan_files missing required key path.
std::string CommandArgs::missing(std::string_view key) const {
  return invalid(key, "command " + command_ + " missing required key " + std::string(key));
}

json::Result<std::string> CommandArgs::text(std::string_view key) const {
  return record(key, json::read_string);
}

json::Result<std::uint32_t> CommandArgs::u32(std::string_view key) const {
  return record(key, json::read_u32);
}

json::Result<double> CommandArgs::number(std::string_view key) const {
  return record(key, json::read_f64);
}

json::Result<bool> CommandArgs::boolean(std::string_view key) const {
  return record(key, json::read_bool);
}

json::Result<std::vector<std::string>> CommandArgs::text_list(std::string_view key) const {
  return record(key, json::read_string_list);
}

json::Result<std::optional<std::string>> CommandArgs::optional_text(std::string_view key) const {
  const json::Value* v = find(key);
  if (v == nullptr) return std::optional<std::string>();
  auto r = json::read_optional_string(*v);
  if (!r) return std::unexpected(invalid(key, r.error()));
  return r;
}

json::Result<void> CommandArgs::check(const ArgRule& arg) const {
  auto outcome = [](const auto& r) -> json::Result<void> {
    if (!r) return std::unexpected(r.error());
    return {};
  };
  switch (arg.form) {
    case ArgForm::Text:
      return outcome(text(arg.key));
    case ArgForm::U32:
      return outcome(u32(arg.key));
    case ArgForm::Number:
      return outcome(number(arg.key));
    case ArgForm::Boolean:
      return outcome(boolean(arg.key));
    case ArgForm::TextList:
      return outcome(text_list(arg.key));
    case ArgForm::OptionalText:
      return outcome(optional_text(arg.key));
    // The reader accepts whatever value is there, so null passes and only absence is refused; the
    // contents are not looked at.
    case ArgForm::Record:
      return outcome(
          record(arg.key, [](const json::Value&) -> json::Result<bool> { return true; }));
  }
  return {};
}

}  // namespace tovra::shell
