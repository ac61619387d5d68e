#include "apps/uninstall.hpp"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "apps/apps_audit.hpp"
#include "apps/text_steps.hpp"
#include "core/log.hpp"
#include "core/text_case.hpp"
#include "platform/child_process.hpp"
#include "platform/utf8_path.hpp"
#include "platform/windows_tools.hpp"

namespace tovra::apps {
namespace {

bool is_ascii_alnum(char c) {
  return detail::is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool all_of_chars(std::string_view s, std::string_view extra) {
  return std::all_of(s.begin(), s.end(), [&](char c) {
    return is_ascii_alnum(c) || extra.find(c) != std::string_view::npos;
  });
}

// "ms-settings:<page>" with an optional "?name=value" of plain characters: nothing that a shell
// could read as a second command, a quote, an ampersand or a blank.
bool is_plain_settings_link(std::string_view link) {
  constexpr std::string_view kScheme = "ms-settings:";
  if (link.size() <= kScheme.size()) return false;
  auto rest = link.substr(kScheme.size());
  const auto question = rest.find('?');
  const auto page = rest.substr(0, question);
  if (page.empty() || !all_of_chars(page, "-")) return false;
  if (question == std::string_view::npos) return true;
  const auto query = rest.substr(question + 1);
  return !query.empty() && all_of_chars(query, "=_.-");
}

bool is_hex(char c) {
  return detail::is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "{12345678-1234-1234-1234-123456789ABC}"
bool is_product_code(std::string_view s) {
  constexpr std::string_view kShape = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
  if (s.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (kShape[i] == 'x' ? !is_hex(s[i]) : s[i] != kShape[i]) return false;
  }
  return true;
}

// "/X{code}" or "/I{code}" (the code may follow after blanks), then only plain switches such as
// "/qn" or "/norestart": no package path, property or log file can be slipped in.
bool is_product_code_form(const std::vector<std::string_view>& words) {
  if (words.empty()) return false;
  const auto first = text::to_lower(words[0]);
  if (first != "/x" && first != "/i" && !first.starts_with("/x{") && !first.starts_with("/i{"))
    return false;
  std::size_t next = 1;
  std::string_view code = std::string_view(words[0]).substr(2);
  if (code.empty()) {
    if (words.size() < 2) return false;
    code = words[1];
    next = 2;
  }
  if (!is_product_code(code)) return false;
  for (std::size_t i = next; i < words.size(); ++i) {
    const auto w = words[i];
    if (w.size() < 2 || w.front() != '/') return false;
    auto body = w.substr(1);
    if (body.back() == '+' || body.back() == '-') body.remove_suffix(1);
    if (body.empty() || !all_of_chars(body, "")) return false;
  }
  return true;
}

// Windows programs read their own command line; here the text after the program is split at
// blanks, a double-quoted stretch kept as one argument without its quotes.
std::vector<std::string> split_arguments(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  bool in_quotes = false, have = false;
  for (const char c : text) {
    if (c == '"') {
      in_quotes = !in_quotes;
      have = true;
    } else if (!in_quotes && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      if (have) out.push_back(std::move(current));
      current.clear();
      have = false;
    } else {
      current += c;
      have = true;
    }
  }
  if (have) out.push_back(std::move(current));
  return out;
}

std::expected<void, std::string> spawn_uninstaller(std::string_view exe,
                                                   const std::filesystem::path& program,
                                                   std::string_view args) {
  // The user may take their time in an uninstaller's wizard: it is never ended for running long.
  if (auto started =
          platform::start_child(program, split_arguments(args), platform::ChildLimit::Untimed);
      !started)
    return std::unexpected("Failed to launch uninstaller '" + std::string(exe) +
                           "': " + started.error());
  log::app_info("Uninstaller process spawned successfully");
  return {};
}

std::expected<void, std::string> open_settings(std::string_view link) {
  const auto refused = [&](std::string_view why) {
    return std::unexpected("Failed to open Settings (" + std::string(link) +
                           "): " + std::string(why));
  };
  if (!is_plain_settings_link(text::to_lower(link)))
    return refused("not a plain Settings page link");
  const auto explorer = platform::find_windows_tool("explorer");
  if (!explorer) return refused("explorer not found");
  // The link goes to the shell as one argument, spelled as it was given.
  const std::string argument(link);
  if (auto started = platform::start_child(*explorer, std::span(&argument, 1)); !started)
    return refused(started.error());
  log::app_info("Settings deep-link opened: " + std::string(link));
  return {};
}

std::expected<void, std::string> run_msiexec(std::string_view text) {
  const auto blank = detail::find_whitespace(text);
  const auto args =
      blank == std::string_view::npos ? std::string_view() : detail::trim(text.substr(blank));
  log::app_info("MsiExec mode: args=" + std::string(args));
  if (!is_product_code_form(detail::split_whitespace(args)))
    return std::unexpected(
        std::string("Failed to launch uninstaller 'msiexec': only a product-code uninstall is "
                    "started"));
  const auto msiexec = platform::find_windows_tool("msiexec");
  if (!msiexec)
    return std::unexpected(std::string("Failed to launch uninstaller 'msiexec': not found"));
  return spawn_uninstaller("msiexec", *msiexec, args);
}

bool names_file(std::string_view path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(platform::path_from_utf8(path), ec);
}

// An unquoted program path may hold blanks ("C:\Program Files\App\uninstall.exe /S"): the program
// is the shortest blank-delimited start of the text that names an existing file.
std::expected<void, std::string> run_unquoted(std::string_view text) {
  for (std::size_t end = detail::find_whitespace(text);;
       end = detail::find_whitespace(text, end + 1)) {
    const auto exe = end == std::string_view::npos ? text : text.substr(0, end);
    if (names_file(exe)) {
      const auto args =
          end == std::string_view::npos ? std::string_view() : detail::trim(text.substr(end));
      if (!args.empty())
        log::app_info("Unquoted exe: " + std::string(exe) + " args: " + std::string(args));
      return spawn_uninstaller(exe, platform::path_from_utf8(exe), args);
    }
    if (end == std::string_view::npos) break;
  }
  return std::unexpected("Failed to launch uninstaller '" + std::string(text) +
                         "': no such program");
}

std::mutex remembered_mutex;
std::optional<std::vector<std::string>> remembered;

}  // namespace

std::expected<void, std::string> launch_uninstaller(std::string_view command,
                                                    std::span<const std::string> listed) {
  if (command.empty())
    return std::unexpected(std::string("No uninstall command available for this app"));
  const auto text = detail::trim(command);
  // The page sends back what the list gave it; anything else could name any program at all.
  if (std::find(listed.begin(), listed.end(), command) == listed.end())
    return std::unexpected("Failed to launch uninstaller '" + std::string(text) +
                           "': not the uninstall command of an installed app");
  log::app_info("Launching uninstaller: " + std::string(text));

  const auto lower = text::to_lower(text);
  if (lower.starts_with("ms-settings:")) return open_settings(text);
  if (lower.starts_with("msiexec")) return run_msiexec(text);
  if (!text.empty() && text.front() == '"') {
    const auto close = text.find('"', 1);
    if (close == std::string_view::npos)
      return spawn_uninstaller(text, platform::path_from_utf8(text), {});
    const auto exe = text.substr(1, close - 1);
    const auto args = detail::trim(text.substr(close + 1));
    log::app_info("Quoted exe: " + std::string(exe) + " args: " + std::string(args));
    return spawn_uninstaller(exe, platform::path_from_utf8(exe), args);
  }
  return run_unquoted(text);
}

void remember_uninstall_strings(std::span<const InstalledApp> apps) {
  std::vector<std::string> strings;
  strings.reserve(apps.size());
  for (const auto& app : apps)
    if (!app.uninstall_string.empty()) strings.push_back(app.uninstall_string);
  const std::lock_guard lock(remembered_mutex);
  remembered = std::move(strings);
}

std::expected<void, std::string> uninstall_app(std::string_view command) {
  if (command.empty()) return launch_uninstaller(command, {});
  std::optional<std::vector<std::string>> listed;
  {
    const std::lock_guard lock(remembered_mutex);
    listed = remembered;
  }
  if (!listed) {
    remember_uninstall_strings(collect_installed_apps());
    const std::lock_guard lock(remembered_mutex);
    listed = remembered;
  }
  return launch_uninstaller(command, *listed);
}

}  // namespace tovra::apps
