/*
 * Gives a test its own folder, environment and known folders, and puts the process back when the
 * objects go out of scope. IsolatedFolders builds on ScopedEnv: it makes four folders under a
 * root, points the environment at them, then hands the same paths to the platform layer through
 * redirect(). The move_ methods repeat the last two steps for one folder. Both the environment and
 * the redirect belong to the whole process, so these objects have to be nested, not interleaved.
 */
#include "support/temp_env.hpp"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "core/environment.hpp"
#include "platform/known_folders.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::testing {

TempDir::TempDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("tovra-test-" + std::to_string(rd()) + std::to_string(attempt));
    // create_directory answers false for a name that already exists, so a folder is taken only
    // when this very call made it.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      core::set_environment_variable(name, *value);
    } else {
      core::unset_environment_variable(name);
    }
  }
}

void ScopedEnv::remember(const std::string& name) {
  // Only the value from before the first change is kept: with A set outside, then B and C set
  // here, the destructor restores A. An empty optional records that the variable did not exist.
  if (saved_.contains(name)) return;
  saved_[name] = core::environment_variable(name);
}

ScopedEnv& ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  core::set_environment_variable(name, value);
  return *this;
}

ScopedEnv& ScopedEnv::unset(const std::string& name) {
  remember(name);
  core::unset_environment_variable(name);
  return *this;
}

IsolatedFolders::IsolatedFolders(const std::filesystem::path& root)
    : config_(root / "config"), data_(root / "data"), home_(root / "home"), temp_(root / "tmp") {
  for (const auto& dir : {config_, data_, home_, temp_}) std::filesystem::create_directories(dir);
  env_.set("XDG_CONFIG_HOME", platform::utf8_from_path(config_))
      .set("XDG_DATA_HOME", platform::utf8_from_path(data_))
      .set("HOME", platform::utf8_from_path(home_))
      .set("TMPDIR", platform::utf8_from_path(temp_))
      .set("XDG_CACHE_HOME", platform::utf8_from_path(home_ / ".cache"));
  // The user folders follow the isolated home, whatever the machine's session says.
  for (const char* name : {"XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR", "XDG_DOWNLOAD_DIR",
                           "XDG_MUSIC_DIR", "XDG_PICTURES_DIR", "XDG_VIDEOS_DIR"})
    env_.unset(name);
  redirect();
}

void IsolatedFolders::redirect() const {
  platform::redirect_known_folders(platform::KnownFolderRedirect{.roaming_app_data = config_,
                                                                 .local_app_data = data_,
                                                                 .profile = home_,
                                                                 .temp = temp_,
                                                                 .cache = home_ / ".cache"});
}

// The new home is not created here, so it may be missing or be a plain file.
void IsolatedFolders::move_home(const std::filesystem::path& home) {
  home_ = home;
  env_.set("HOME", platform::utf8_from_path(home_));
  redirect();
}

void IsolatedFolders::move_config_home(const std::filesystem::path& config) {
  config_ = config;
  env_.set("XDG_CONFIG_HOME", platform::utf8_from_path(config_));
  redirect();
}

void IsolatedFolders::move_temp(const std::filesystem::path& temp) {
  temp_ = temp;
  env_.set("TMPDIR", platform::utf8_from_path(temp_));
  redirect();
}

IsolatedFolders::~IsolatedFolders() {
  // This body runs before the members are destroyed: the redirect ends first, then registry_ goes,
  // then env_ restores the variables.
  platform::redirect_known_folders(std::nullopt);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A missing file reads as an empty string, just like an empty one.
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace tovra::testing
