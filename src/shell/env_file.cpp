#include "shell/env_file.hpp"

#include <cstdlib>
#include <iterator>
#include <system_error>

#include "core/environment.hpp"
#include "core/text.hpp"
#include "platform/stored_file.hpp"

namespace tovra::shell {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_valid_utf8(std::string_view bytes) {
  return text::decode_utf8_lossy(bytes) == bytes;
}

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trim_blanks_end(std::string_view s) {
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

bool is_key(std::string_view key) {
  if (key.empty()) return false;
  const auto letter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  if (!letter(key.front())) return false;
  for (char c : key) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// What may follow a closing quote: blanks, then nothing or a comment.
bool is_line_end(std::string_view rest) {
  rest = skip_blanks(rest);
  return rest.empty() || rest.front() == '#';
}

std::optional<std::string> read_value(std::string_view raw) {
  raw = skip_blanks(raw);
  if (raw.empty()) return std::string();
  if (raw.front() == '\'') {
    const auto close = raw.find('\'', 1);
    if (close == std::string_view::npos || !is_line_end(raw.substr(close + 1))) return std::nullopt;
    return std::string(raw.substr(1, close - 1));
  }
  if (raw.front() == '"') {
    std::string value;
    for (std::size_t i = 1; i < raw.size(); ++i) {
      const char c = raw[i];
      if (c == '"') {
        if (!is_line_end(raw.substr(i + 1))) return std::nullopt;
        return value;
      }
      if (c == '\\' && i + 1 < raw.size()) {
        const char next = raw[i + 1];
        const char* unescaped = next == 'n'    ? "\n"
                                : next == 'r'  ? "\r"
                                : next == 't'  ? "\t"
                                : next == '"'  ? "\""
                                : next == '\\' ? "\\"
                                               : nullptr;
        if (unescaped != nullptr) {
          value += unescaped;
          ++i;
          continue;
        }
      }
      value += c;
    }
    return std::nullopt;  // no closing quote on this line
  }
  for (std::size_t i = 1; i < raw.size(); ++i) {
    if (raw[i] == '#' && is_blank(raw[i - 1])) {
      raw = raw.substr(0, i);
      break;
    }
  }
  return std::string(trim_blanks_end(raw));
}

// nullopt for a line to skip; an empty key for a malformed line.
std::optional<EnvEntry> read_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = skip_blanks(line);
  if (line.empty() || line.front() == '#') return std::nullopt;
  const EnvEntry malformed{};
  if (!is_valid_utf8(line) || line.find('\0') != std::string_view::npos) return malformed;
  if (line.starts_with("export") && line.size() > 6 && is_blank(line[6])) {
    line = skip_blanks(line.substr(6));
  }
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return malformed;
  const auto key = trim_blanks_end(line.substr(0, eq));
  if (!is_key(key)) return malformed;
  auto value = read_value(line.substr(eq + 1));
  if (!value) return malformed;
  return EnvEntry{std::string(key), std::move(*value)};
}

}  // namespace

std::vector<EnvEntry> parse_env_text(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<EnvEntry> entries;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const auto line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    auto entry = read_line(line);
    if (!entry) continue;
    if (entry->key.empty()) break;
    entries.push_back(std::move(*entry));
  }
  return entries;
}

std::optional<std::filesystem::path> find_env_file(const std::filesystem::path& start) {
  std::error_code ec;
  auto dir = std::filesystem::absolute(start, ec);
  if (ec) return std::nullopt;
  while (true) {
    auto candidate = dir / ".env";
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    auto parent = dir.parent_path();
    if (parent.empty() || parent == dir) return std::nullopt;
    dir = std::move(parent);
  }
}

std::optional<std::filesystem::path> load_env_file(const std::filesystem::path& start) {
  auto file = find_env_file(start);
  if (!file) return std::nullopt;
  // A few settings; what stands there may still be swapped for a FIFO or a huge file.
  const auto text = platform::read_stored_file(*file, 1 << 20);
  if (!text) return std::nullopt;
  for (const auto& [key, value] : parse_env_text(*text)) {
    const auto existing = core::environment_variable(key);
    if (existing && is_valid_utf8(*existing)) continue;
    core::set_environment_variable(key, value);
  }
  return file;
}

void load_env_file_from_working_folder() {
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  if (!ec) load_env_file(cwd);
}

}  // namespace tovra::shell
