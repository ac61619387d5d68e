#include "core/log.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/environment.hpp"

namespace tovra::log {
namespace {

std::mutex& output_mutex() {
  static std::mutex m;
  return m;
}

void write_line(const std::string& line) {
  std::lock_guard lock(output_mutex());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void tagged(std::string_view tag, std::string_view message) {
  std::string line;
  line.reserve(tag.size() + message.size() + 4);
  line.append("[").append(tag).append("] ").append(message).append("\n");
  write_line(line);
}

void line(std::string_view message) {
  std::string text(message);
  text.append("\n");
  write_line(text);
}

void app(Level level, std::string_view message) {
  const auto setting = core::environment_variable("TOVRA_LOG");
  if (!setting || setting->empty() || *setting == "0") return;
  if (level == Level::Info && *setting == "warn") return;
  std::string line(level == Level::Info   ? "INFO app_lib: "
                   : level == Level::Warn ? "WARN app_lib: "
                                          : "ERROR app_lib: ");
  line.append(message).append("\n");
  write_line(line);
}

}  // namespace tovra::log
