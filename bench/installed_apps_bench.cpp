// Run by hand: what the installed-apps collector costs on a machine of 200 apps (150 uninstall
// entries without a size, 50 Store packages), for the first call and for the calls the apps page
// makes every 10 s afterwards, next to the same calls without remembered folder sizes.
//   build/installed_apps_bench [WORK_FOLDER]   (default: a new folder under /tmp, removed after)
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "apps/apps_audit.hpp"
#include "platform/registry.hpp"

namespace fs = std::filesystem;
using namespace tovra;

namespace {

void sized_file(const fs::path& path, std::uintmax_t size) {
  std::ofstream(path).close();
  fs::resize_file(path, size);
}

// 30 folders of 20 files under each install folder.
void install_tree(const fs::path& folder) {
  for (int d = 0; d < 30; ++d) {
    const auto sub = folder / ("part" + std::to_string(d));
    fs::create_directories(sub);
    for (int f = 0; f < 20; ++f) sized_file(sub / ("file" + std::to_string(f)), 1000 + f);
  }
}

void set(const platform::RegistryKey& key, const std::string& name, const std::string& text) {
  (void)key.set_value(name, platform::RegistryValue::of_string(text));
}

template <typename F>
double millis(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work =
      argc > 1 ? fs::path(argv[1])
               : fs::temp_directory_path() / ("tovra-apps-bench-" + std::to_string(::getpid()));
  fs::create_directories(work / "data");
  ::setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);

  const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  for (int i = 0; i < 150; ++i) {
    const auto folder = work / "Programs" / ("App" + std::to_string(i));
    install_tree(folder);
    auto key = platform::RegistryKey::create(platform::RegistryHive::LocalMachine,
                                             uninstall + "App" + std::to_string(i));
    set(*key, "DisplayName", "Bench App No" + std::to_string(i));
    set(*key, "Publisher", "Bench Ltd");
    set(*key, "InstallLocation", folder.string());
    set(*key, "UninstallString", "\"" + (folder / "uninstall.exe").string() + "\" /S");
  }
  const std::string packages =
      "Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\"
      "Repository\\Packages\\";
  for (int i = 0; i < 50; ++i) {
    const std::string name = "Bench.Pkg" + std::to_string(i) + "_1.0.0.0_x64__benchpub";
    const auto folder = work / "WindowsApps" / name;
    install_tree(folder);
    auto key = platform::RegistryKey::create(platform::RegistryHive::CurrentUser, packages + name);
    set(*key, "PackageRootFolder", folder.string());
    set(*key, "DisplayName", "Bench Package No" + std::to_string(i));
    set(*key, "DisplayPublisher", "Bench Ltd");
  }
  // Let the registry file age past the stand-in's one-second guard, as on a machine at rest.
  const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(work / "data" / "Tovra" / "registry.json", an_hour_ago);

  apps::FolderSizeCache sizes;
  std::size_t count = 0;
  const double first = millis([&] { count = apps::collect_installed_apps(sizes).size(); });
  double later = 0;
  for (int i = 0; i < 10; ++i) later += millis([&] { apps::collect_installed_apps(sizes); });
  double uncached = 0;
  for (int i = 0; i < 10; ++i) {
    apps::FolderSizeCache fresh;
    uncached += millis([&] { apps::collect_installed_apps(fresh); });
  }
  std::cout << count << " apps, " << 200 * 630 << " folder entries\n"
            << "first call:                        " << first << " ms\n"
            << "later calls (remembered sizes):    " << later / 10 << " ms\n"
            << "every call walking every folder:   " << uncached / 10 << " ms\n";
  if (argc <= 1) fs::remove_all(work);
  return 0;
}
