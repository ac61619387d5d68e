#include "metrics/system_info.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "metrics/sampler_test_support.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::metrics {
namespace {

using ::testing::ElementsAre;
using namespace testing_support;
namespace fs = std::filesystem;

const std::vector<std::string> kScripts{
    "Get-CimInstance Win32_Processor | Select-Object Name, NumberOfCores, "
    "NumberOfLogicalProcessors, LoadPercentage | ConvertTo-Json",
    "Get-CimInstance Win32_OperatingSystem | Select-Object TotalVisibleMemorySize, "
    "FreePhysicalMemory | ConvertTo-Json",
    "Get-CimInstance Win32_LogicalDisk -Filter \"DriveType=3\" | Select-Object DeviceID, Size, "
    "FreeSpace | ConvertTo-Json",
    "(Get-Date) - (Get-CimInstance Win32_OperatingSystem).LastBootUpTime | Select-Object Days, "
    "Hours, Minutes | ConvertTo-Json",
    "Get-CimInstance Win32_OperatingSystem | Select-Object Caption, Version, BuildNumber | "
    "ConvertTo-Json",
};

const std::string kCpu =
    "{\r\n    \"Name\":  \"Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz\",\r\n"
    "    \"NumberOfCores\":  4,\r\n    \"NumberOfLogicalProcessors\":  8,\r\n"
    "    \"LoadPercentage\":  12\r\n}";
const std::string kMemory =
    "{\r\n    \"TotalVisibleMemorySize\":  16651880,\r\n    \"FreePhysicalMemory\":  7340032\r\n}";
const std::string kTwoDisks =
    "[\r\n    {\r\n        \"DeviceID\":  \"C:\",\r\n        \"Size\":  511101431808,\r\n"
    "        \"FreeSpace\":  123456789504\r\n    },\r\n    {\r\n        \"DeviceID\":  \"D:\",\r\n"
    "        \"Size\":  1000186310656,\r\n        \"FreeSpace\":  900000000000\r\n    }\r\n]";
const std::string kUptime =
    "{\r\n    \"Days\":  3,\r\n    \"Hours\":  4,\r\n    \"Minutes\":  5\r\n}";
const std::string kOs =
    "{\r\n    \"Caption\":  \"Microsoft Windows 11 Pro\",\r\n    \"Version\":  \"10.0.22631\",\r\n"
    "    \"BuildNumber\":  \"22631\"\r\n}";

struct Outputs {
  std::string cpu = kCpu, memory = kMemory, disks = kTwoDisks, uptime = kUptime, os = kOs;
};

// One rule per query, told apart by what only its script names; each output gets line breaks
// around it, which the runner trims.
std::vector<testing::FakeRule> rules_for(const Outputs& o) {
  const auto rule = [](std::string match, const std::string& out) {
    return testing::FakeRule{.match = std::move(match), .stdout_text = "\r\n" + out + "\r\n\r\n"};
  };
  return {rule("Win32_Processor", o.cpu), rule("TotalVisibleMemorySize", o.memory),
          rule("Win32_LogicalDisk", o.disks), rule("LastBootUpTime", o.uptime),
          rule("Caption", o.os)};
}

TEST(ReadSystemInfo, JoinsTheFiveQueriesAsPrintedInTheirOrder) {
  testing::FakeTools tools;
  tools.install("powershell", rules_for({}));

  const auto text = read_system_info();
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "{\"cpu\":" + kCpu + ",\"memory\":" + kMemory + ",\"disks\":" + kTwoDisks +
                       ",\"uptime\":" + kUptime + ",\"os\":" + kOs + "}");
  const auto parsed = json::parse(*text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->find("disks")->items().size(), 2u);
  EXPECT_EQ(parsed->find("os")->find("Caption")->as_string(), "Microsoft Windows 11 Pro");

  const auto calls = tools.calls("powershell");
  ASSERT_EQ(calls.size(), 5u);
  for (std::size_t i = 0; i < calls.size(); ++i)
    EXPECT_THAT(calls[i].args, ElementsAre("-NoProfile", "-NonInteractive", "-Command",
                                           ::testing::EndsWith(kScripts[i])));
}

TEST(ReadSystemInfo, AQueryWithoutJsonBecomesNullAndTheTextStaysJson) {
  struct Case {
    std::string name;
    Outputs outputs;
    std::string expected_memory;  // the member as written
    std::string expected_disks;
  };
  const std::string one_disk = "{\"DeviceID\":\"C:\",\"Size\":100,\"FreeSpace\":40}";
  const Case cases[] = {
      {"memory_prints_nothing", {.memory = ""}, "null", kTwoDisks},
      {"memory_prints_blank_lines", {.memory = " \r\n\t"}, "null", kTwoDisks},
      {"memory_prints_an_error", {.memory = "Get-CimInstance : Access denied"}, "null", kTwoDisks},
      // Text that would close the object early and add members of its own.
      {"memory_prints_a_splice",
       {.memory = "1},\"os\":{\"Caption\":\"forged\"},\"x\":{\"a\":1"},
       "null",
       kTwoDisks},
      {"one_fixed_disk", {.disks = one_disk}, kMemory, one_disk},
  };
  for (const auto& c : cases) {
    testing::FakeTools tools;
    tools.install("powershell", rules_for(c.outputs));
    const auto text = read_system_info();
    ASSERT_TRUE(text) << c.name;
    const auto parsed = json::parse(*text);
    ASSERT_TRUE(parsed) << c.name << ": " << *text;
    EXPECT_EQ(*text, "{\"cpu\":" + kCpu + ",\"memory\":" + c.expected_memory + ",\"disks\":" +
                         c.expected_disks + ",\"uptime\":" + kUptime + ",\"os\":" + kOs + "}")
        << c.name;
    EXPECT_EQ(parsed->members().size(), 5u) << c.name;
  }

  // Windows PowerShell exits with 1 after any non-terminating error: rows printed stay, a query
  // that printed none gives no reading.
  testing::FakeTools tools;
  auto rules = rules_for({.uptime = ""});
  rules[2].exit_code = 1;
  rules[3].exit_code = 1;
  tools.install("powershell", rules);
  const auto text = read_system_info();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(",\"disks\":" + kTwoDisks + ",\"uptime\":null,"), std::string::npos)
      << *text;
}

TEST(ReadSystemInfo, PowershellThatCannotStartFailsWithTheFirstQuerysText) {
  testing::FakeTools tools;  // names a folder without PowerShell in it
  const auto missing = read_system_info();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Failed to get CPU info: No such file or directory");
  EXPECT_FALSE(tools.was_called("powershell"));
  {
    testing::ScopedEnv env;
    testing::hide_windows_tools(env);
    const auto outcome = read_system_info();
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().starts_with("Failed to get CPU info: ")) << outcome.error();
  }
}

TEST(ReadComponentTemperatures, ListsTheSensorsWithSortedKeysAndShortFloatTexts) {
  testing::TempDir dir;
  const fs::path root = copy_system_fixture("laptop", dir.path());
  const platform::SystemInfoSource source(root);
  EXPECT_EQ(read_component_temperatures(source),
            R"([{"label":"coretemp Package id 0","max_c":45.0,"temperature_c":45.0},)"
            R"({"label":"coretemp Core 0","max_c":43.5,"temperature_c":43.5},)"
            R"({"label":"acpitz temp1","max_c":27.8,"temperature_c":27.8},)"
            R"({"label":"nvme Composite","max_c":38.85,"temperature_c":38.85},)"
            R"({"label":"hwmon10 temp3","max_c":-5.0,"temperature_c":-5.0}])");

  // Without hwmon sensors the thermal zones answer, under their type.
  fs::remove_all(root / "sys/class/hwmon");
  testing::write_file(root / "sys/class/thermal/thermal_zone0/type", "x86_pkg_temp\n");
  testing::write_file(root / "sys/class/thermal/thermal_zone0/temp", "52000\n");
  EXPECT_EQ(read_component_temperatures(source),
            R"([{"label":"x86_pkg_temp","max_c":52.0,"temperature_c":52.0}])");

  fs::remove_all(root / "sys/class/thermal");
  EXPECT_EQ(read_component_temperatures(source), "[]");
}

TEST(ReadComponentTemperatures, ANonFiniteReadingIsNull) {
  platform::ComponentTemperature c{"Computer", std::numeric_limits<float>::infinity(), 29.85f,
                                   std::nullopt};
  EXPECT_EQ(json::dump_compact_sorted(component_temperatures_to_json(c)),
            R"({"label":"Computer","max_c":29.85,"temperature_c":null})");
}

}  // namespace
}  // namespace tovra::metrics
