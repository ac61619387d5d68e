#pragma once
// Reading a command's arguments from the page's JSON object by their camelCase keys. A refusal is
// the framework's invalid-arguments text, which names the command and the key.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace tovra::shell {

// The forms in which a command reads an argument.
enum class ArgForm { Text, U32, Number, Boolean, TextList, OptionalText, Record };

struct ArgRule {
  std::string_view key;
  ArgForm form;
};

class CommandArgs {
 public:
  CommandArgs(std::string_view command, const json::Value& args) : command_(command), args_(args) {}

  json::Result<std::string> text(std::string_view key) const;
  json::Result<std::uint32_t> u32(std::string_view key) const;
  json::Result<double> number(std::string_view key) const;
  json::Result<bool> boolean(std::string_view key) const;
  json::Result<std::vector<std::string>> text_list(std::string_view key) const;
  // A missing key or null is none.
  json::Result<std::optional<std::string>> optional_text(std::string_view key) const;

  // A required key read by `reader` (a record's reader, say); its complaint goes into the
  // argument error.
  template <typename Reader>
  auto record(std::string_view key, Reader reader) const -> decltype(reader(json::Value())) {
    const json::Value* v = find(key);
    if (v == nullptr) return std::unexpected(missing(key));
    auto r = reader(*v);
    if (!r) return std::unexpected(invalid(key, r.error()));
    return r;
  }

  // Reads `arg` only to accept or refuse it; records need only be present here.
  json::Result<void> check(const ArgRule& arg) const;

  // "invalid args `key` for command `name`: <complaint>"
  std::string invalid(std::string_view key, std::string_view complaint) const;

 private:
  const json::Value* find(std::string_view key) const;
  std::string missing(std::string_view key) const;

  std::string command_;
  const json::Value& args_;
};

}  // namespace tovra::shell
