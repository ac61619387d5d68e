#pragma once
// Test helpers: a temporary folder removed at the end of the test, and environment variables
// restored when the scope ends.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/registry_sandbox.hpp"

namespace tovra::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Sets or unsets environment variables for the life of the object, restoring the old values.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ScopedEnv& set(const std::string& name, const std::string& value);
  ScopedEnv& unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::map<std::string, std::optional<std::string>> saved_;
};

// Whether the process's local zone follows the TZ variable, as on POSIX systems; a Windows
// process takes its zone from the system's setting, whatever TZ says.
bool local_zone_follows_tz();

// Points every known folder (XDG_*, HOME, TMPDIR, and the redirect of a backend that asks the
// system) into `root` for the life of the object; the cache is <home>/.cache. The registry is the
// test's own too (see RegistrySandbox).
class IsolatedFolders {
 public:
  explicit IsolatedFolders(const std::filesystem::path& root);
  ~IsolatedFolders();
  IsolatedFolders(const IsolatedFolders&) = delete;
  IsolatedFolders& operator=(const IsolatedFolders&) = delete;
  const std::filesystem::path& config_home() const { return config_; }
  const std::filesystem::path& data_home() const { return data_; }
  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& temp() const { return temp_; }

  // Moves one folder elsewhere (a place that cannot be a folder, say) for the rest of the test.
  void move_home(const std::filesystem::path& home);
  void move_config_home(const std::filesystem::path& config);
  void move_temp(const std::filesystem::path& temp);

 private:
  void redirect() const;
  std::filesystem::path config_, data_, home_, temp_;
  ScopedEnv env_;
  RegistrySandbox registry_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace tovra::testing
