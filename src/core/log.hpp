#pragma once
// Two ways to log: tagged lines on standard error ("[agent] ..."), and levelled lines under the
// target "app_lib" that stay silent unless TOVRA_LOG is set.
#include <string_view>

namespace tovra::log {

// Writes "[tag] message" as one line to standard error.
void tagged(std::string_view tag, std::string_view message);
// Writes `message` as one line to standard error, for the few lines that carry no tag.
void line(std::string_view message);

enum class Level { Info, Warn, Error };

// Levelled line under the target "app_lib"; written to standard error only when TOVRA_LOG is set
// (any value but "" or "0"); "warn" keeps only warnings and errors.
void app(Level level, std::string_view message);
inline void app_info(std::string_view message) {
  app(Level::Info, message);
}
inline void app_warn(std::string_view message) {
  app(Level::Warn, message);
}
inline void app_error(std::string_view message) {
  app(Level::Error, message);
}

}  // namespace tovra::log
