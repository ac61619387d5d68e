#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "apps/installed_app.hpp"
#include "apps/startup_program.hpp"
#include "core/json.hpp"

namespace tovra::apps {
namespace {

std::vector<std::string> keys_of(const json::Value& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.members()) keys.push_back(key);
  return keys;
}

json::Value parse(const std::string& text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : json::Value();
}

InstalledApp sample_app() {
  InstalledApp app;
  app.name = "R\xC3\xA9sum\xC3\xA9 \xE7\xBC\x96\xE8\xBE\x91\xE5\x99\xA8 \xF0\x9F\x93\x9D";
  app.version = "2.0";
  app.publisher = "\xC3\x96ko \"Quoted\" GmbH";
  app.install_date = "20240131";
  app.size_kb = 51200;
  app.install_location = "C:\\Program Files\\R\xC3\xA9sum\xC3\xA9";
  app.uninstall_string = "\"C:\\Program Files\\R\xC3\xA9sum\xC3\xA9\\uninst.exe\" /S";
  app.current_mw = 1234.5;
  app.running_pid_count = 3;
  app.app_kind = AppKind::Runtime;
  app.window_avg_mw = 12.0;
  app.window_cpu_seconds = 1.5;
  app.window_size_seconds = 60.0;
  return app;
}

TEST(InstalledAppJson, WritesTheFourteenKeysInOrder) {
  const auto text = json::dump_compact(installed_app_list_json(std::vector{sample_app()}));
  const auto list = parse(text);
  ASSERT_EQ(list.items().size(), 1u);
  EXPECT_EQ(keys_of(list.items()[0]),
            (std::vector<std::string>{
                "name", "version", "publisher", "install_date", "size_kb", "install_location",
                "uninstall_string", "current_mw", "running_pid_count", "is_msix_uninstall",
                "app_kind", "window_avg_mw", "window_cpu_seconds", "window_size_seconds"}));
  EXPECT_EQ(text.find(": "), std::string::npos) << "compact form";
  EXPECT_EQ(text.find(", "), std::string::npos) << "compact form";
}

TEST(InstalledAppJson, NonAsciiTextsRoundTripAndNumbersKeepTheirForm) {
  const auto app = sample_app();
  const auto object = parse(json::dump_compact(installed_app_json(app)));
  EXPECT_EQ(object.find("name")->as_string(), app.name);
  EXPECT_EQ(object.find("publisher")->as_string(), app.publisher);
  EXPECT_EQ(object.find("install_location")->as_string(), app.install_location);
  EXPECT_EQ(object.find("uninstall_string")->as_string(), app.uninstall_string);
  EXPECT_EQ(object.find("size_kb")->as_uint(), 51200u);
  EXPECT_EQ(object.find("current_mw")->number_text(), "1234.5");
  EXPECT_EQ(object.find("window_size_seconds")->number_text(), "60.0");
  EXPECT_EQ(object.find("app_kind")->as_string(), "runtime");
  EXPECT_FALSE(object.find("is_msix_uninstall")->as_bool());
}

TEST(InstalledAppJson, AbsentAndNonFiniteFiguresAreNull) {
  InstalledApp app;  // not running: no current or window power
  app.window_cpu_seconds = std::numeric_limits<double>::quiet_NaN();
  app.window_size_seconds = std::numeric_limits<double>::infinity();
  app.is_msix_uninstall = true;
  const auto text = json::dump_compact(installed_app_json(app));
  EXPECT_EQ(text,
            "{\"name\":\"\",\"version\":\"\",\"publisher\":\"\",\"install_date\":\"\","
            "\"size_kb\":0,\"install_location\":\"\",\"uninstall_string\":\"\","
            "\"current_mw\":null,\"running_pid_count\":0,\"is_msix_uninstall\":true,"
            "\"app_kind\":\"user_app\",\"window_avg_mw\":null,\"window_cpu_seconds\":null,"
            "\"window_size_seconds\":null}");
  EXPECT_EQ(json::dump_compact(installed_app_list_json({})), "[]");
}

TEST(AppKindText, HasExactlyThreeValues) {
  EXPECT_EQ(app_kind_text(AppKind::UserApp), "user_app");
  EXPECT_EQ(app_kind_text(AppKind::SystemApp), "system_app");
  EXPECT_EQ(app_kind_text(AppKind::Runtime), "runtime");
}

TEST(StartupProgramList, WritesTheEightKeysInOrderCompactly) {
  StartupProgram with_sources{.name = "Caf\xC3\xA9Sync",
                              .display_name = "Caf\xC3\xA9 Sync \xE2\x9C\x93",
                              .command = "\"C:\\Apps\\Caf\xC3\xA9\\sync.exe\" --tray",
                              .location = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                              .user = "PC\\J\xC3\xBCrgen",
                              .sources = {"HKCU\\...\\Run", "Startup"},
                              .is_disabled = true,
                              .safety = "Review"};
  StartupProgram bare;
  const std::vector programs{with_sources, bare};
  const auto text = write_startup_program_list(programs);
  const auto list = parse(text);
  ASSERT_EQ(list.items().size(), 2u);
  const std::vector<std::string> expected_keys{"Name", "DisplayName", "Command",    "Location",
                                               "User", "Sources",     "IsDisabled", "Safety"};
  EXPECT_EQ(keys_of(list.items()[0]), expected_keys);
  EXPECT_EQ(keys_of(list.items()[1]), expected_keys);

  const auto& first = list.items()[0];
  EXPECT_EQ(first.find("DisplayName")->as_string(), with_sources.display_name);
  EXPECT_EQ(first.find("User")->as_string(), with_sources.user);
  EXPECT_EQ(first.find("Command")->as_string(), with_sources.command);
  EXPECT_EQ(*json::read_string_list(*first.find("Sources")), with_sources.sources);
  EXPECT_TRUE(first.find("IsDisabled")->as_bool());

  EXPECT_NE(text.find("{\"Name\":\"\",\"DisplayName\":\"\",\"Command\":\"\",\"Location\":\"\","
                      "\"User\":\"\",\"Sources\":[],\"IsDisabled\":false,\"Safety\":\"\"}"),
            std::string::npos)
      << text;
  EXPECT_EQ(write_startup_program_list({}), "[]");
}

TEST(LocationKind, RanksUserRegistryMachineRegistryStartupFolderRest) {
  const struct {
    std::string location;
    int rank;
  } cases[] = {
      {"HKU\\S-1-5-21-1000\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0},
      {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0},
      {"Registry: hkcu\\run", 0},
      {"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 1},
      {"hklm\\software\\run", 1},
      {"Startup", 2},
      {"C:\\Users\\a\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\startup", 2},
      {"Common Startup", 3},
      {"", 3},
      {"Task Scheduler", 3},
      {"SOFTWARE\\HKLM", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(location_kind(c.location), c.rank) << c.location;
  // Compared after full Unicode upper-casing: the long s upper-cases to S.
  EXPECT_EQ(location_kind("\xC5\xBFtartup"), 2);
}

}  // namespace
}  // namespace tovra::apps
