#include "apps/startup_list.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/powershell_text.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::apps {
namespace {

using ::testing::HasSubstr;

const std::filesystem::path kSource(TOVRA_SOURCE_DIR);

// The registry places of the recorded listing, as the JSON text writes them.
#define HKU_RUN R"(HKU\\S-1-5-21-1000\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run)"
#define HKLM_RUN R"(HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run)"

constexpr std::string_view kMergedListing =
    R"([{"Name":"ZoomLauncher","DisplayName":"ZoomLauncher",)"
    R"("Command":"\"C:\\Users\\ann\\AppData\\Roaming\\Zoom\\bin\\zoom.exe\"",)"
    R"("Location":")" HKU_RUN R"(","User":"PC\\ann","Sources":[")" HKU_RUN R"(",")" HKLM_RUN
    R"("],"IsDisabled":true,"Safety":""},)"
    R"({"Name":"OneDrive","DisplayName":"OneDrive",)"
    R"("Command":"\"C:\\Users\\ann\\AppData\\Local\\Microsoft\\OneDrive\\OneDrive.exe\" /background",)"
    R"("Location":")" HKU_RUN R"(","User":"PC\\ann","Sources":[")" HKU_RUN
    R"("],"IsDisabled":true,"Safety":"Review"},)"
    R"({"Name":"Spotify","DisplayName":"Spotify",)"
    R"("Command":"C:\\Users\\ann\\AppData\\Roaming\\Spotify\\Spotify.exe /minimized",)"
    R"("Location":"Startup","User":"PC\\ann","Sources":["Startup"],"IsDisabled":true,"Safety":""},)"
    R"({"Name":" Backup Helper ","DisplayName":"Backup Helper","Command":"",)"
    R"("Location":"Common Startup","User":"Public","Sources":["Common Startup"],)"
    R"("IsDisabled":false,"Safety":""},)"
    R"({"Name":"SecurityHealth","DisplayName":"SecurityHealth",)"
    R"("Command":"%windir%\\system32\\SecurityHealthSystray.exe",)"
    R"("Location":")" HKLM_RUN R"(","User":"Public","Sources":[")" HKLM_RUN
    R"("],"IsDisabled":false,"Safety":"Mandatory"},)"
    R"({"Name":"Steam","DisplayName":"Steam",)"
    R"("Command":"\"C:\\Program Files (x86)\\Steam\\steam.exe\" -silent",)"
    R"("Location":")" HKU_RUN R"(","User":"","Sources":[")" HKU_RUN
    R"("],"IsDisabled":false,"Safety":""}])";

#undef HKU_RUN
#undef HKLM_RUN

constexpr std::string_view kHku =
    R"(HKU\S-1-5-21-1000\SOFTWARE\Microsoft\Windows\CurrentVersion\Run)";
constexpr std::string_view kHklm = R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run)";

std::string lines(const std::vector<std::string>& all) {
  std::string out;
  for (const auto& line : all) out += line + "\n";
  return out;
}

std::string with(std::string_view a, std::string_view b, std::string_view c) {
  return std::string(a).append(b).append(c);
}

TEST(ReadStartupPrograms, MergesRecordedRowsRanksPlacesAndLogsEveryStep) {
  testing::FakeTools tools;
  tools.install("powershell", {{.match = "Win32_StartupCommand",
                                .stdout_file = kSource / "tests/fixtures/startup/listing.json"}});

  ::testing::internal::CaptureStderr();
  const auto answer = read_startup_programs();
  const auto log = ::testing::internal::GetCapturedStderr();

  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, kMergedListing);
  EXPECT_EQ(
      log,
      lines({
          with("[startup-state] key=exe:zoom display=Zoom raw=Zoom loc=", kHklm,
               " approved=unknown taskDisabled=false -> disabled=false"),
          with("[startup-state] key=exe:onedrive display=OneDrive raw=OneDrive loc=", kHku,
               " approved=enabled taskDisabled=true -> disabled=true"),
          with("[startup-state] key=exe:zoom display=ZoomLauncher raw=ZoomLauncher loc=", kHku,
               " approved=disabled taskDisabled=false -> disabled=true"),
          "[startup-state] key=exe:spotify display=Spotify raw=disabled_Spotify loc=Startup "
          "approved=unknown taskDisabled=false -> disabled=true",
          "[startup-state] key=name:backup helper display=Backup Helper raw= Backup Helper  "
          "loc=Common Startup approved=unknown taskDisabled=false -> disabled=false",
          "[startup-state] key=name:backup helper display=backup helper raw=backup helper loc= "
          "approved=unknown taskDisabled=false -> disabled=false",
          with("[startup-state] key=exe:securityhealthsystray display=SecurityHealth "
               "raw=SecurityHealth loc=",
               kHklm, " approved=enabled taskDisabled=false -> disabled=false"),
          with("[startup-state] key=exe:steam display=Steam raw=Steam loc=", kHku,
               " approved=unknown taskDisabled=false -> disabled=false"),
          "[startup-final] merged count = 6",
          "[startup-final]   name=ZoomLauncher display=ZoomLauncher disabled=true "
          "sources=[\"HKU\\\\S-1-5-21-1000\\\\SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion"
          "\\\\Run\", \"HKLM\\\\SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\"]",
          "[startup-final]   name=OneDrive display=OneDrive disabled=true "
          "sources=[\"HKU\\\\S-1-5-21-1000\\\\SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion"
          "\\\\Run\"]",
          "[startup-final]   name=Spotify display=Spotify disabled=true sources=[\"Startup\"]",
          "[startup-final]   name= Backup Helper  display=Backup Helper disabled=false "
          "sources=[\"Common Startup\"]",
          "[startup-final]   name=SecurityHealth display=SecurityHealth disabled=false "
          "sources=[\"HKLM\\\\SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\"]",
          "[startup-final]   name=Steam display=Steam disabled=false "
          "sources=[\"HKU\\\\S-1-5-21-1000\\\\SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion"
          "\\\\Run\"]",
      }));

  // The fixed script goes to PowerShell as it stands in its resource file, after the UTF-8 line.
  const auto calls = tools.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  const auto script = testing::read_file(kSource / "scripts/startup_list.ps1");
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-Command",
                                                     platform::powershell_utf8_script(script)}));
}

TEST(ReadStartupPrograms, AnswersWhateverTheExitCodeAndFailsOnlyWithoutPowershell) {
  {
    testing::FakeTools tools;
    tools.install("powershell", {{.stdout_text = "  \r\n", .stderr_text = "x", .exit_code = 1}});
    EXPECT_EQ(read_startup_programs(), "[]");
  }
  testing::ScopedEnv env;
  testing::hide_windows_tools(env);
  EXPECT_EQ(
      read_startup_programs(),
      std::unexpected(std::string("Failed to get startup programs: No such file or directory")));
}

std::string row(std::string_view name, std::string_view command, std::string_view location,
                bool disabled = false) {
  return R"({"Name":")" + std::string(name) + R"(","Command":")" + std::string(command) +
         R"(","Location":")" + std::string(location) + R"(","User":"u","IsDisabled":)" +
         (disabled ? "true" : "false") + "}";
}

TEST(StartupProgramsFromOutput, HandlesEveryShapeOfOutputAndMergeRule) {
  const std::string hku = R"(HKU\\S-1\\Run)";
  const std::string hklm = R"(HKLM\\Run)";
  const struct {
    std::string what, output, answer;
  } cases[] = {
      {"empty output", "", "[]"},
      {"blank output", " \r\n\t", "[]"},
      {"not JSON: answered as it is, trimmed", "  WARNING: access denied \n",
       "WARNING: access denied"},
      {"one object is a one-entry list", row("Tool", "C:\\\\t\\\\tool.exe", hku),
       R"([{"Name":"Tool","DisplayName":"Tool","Command":"C:\\t\\tool.exe","Location":"HKU\\S-1\\Run","User":"u","Sources":["HKU\\S-1\\Run"],"IsDisabled":false,"Safety":""}])"},
      {"a JSON scalar has no rows", "7", "[]"},
      {"equal ranks: the first row stays, both places in order",
       "[" + row("First", "C:\\\\a\\\\x.exe", R"(HKLM\\A)") + "," +
           row("Second", "D:\\\\b\\\\X.EXE -q", R"(HKLM\\B)") + "]",
       R"([{"Name":"First","DisplayName":"First","Command":"C:\\a\\x.exe","Location":"HKLM\\A","User":"u","Sources":["HKLM\\A","HKLM\\B"],"IsDisabled":false,"Safety":""}])"},
      {"a row switched off and one switched on: the entry is off",
       "[" + row("disabled_Tool", "C:\\\\t\\\\tool.exe", hklm, true) + "," +
           row("Tool", "C:\\\\t\\\\tool.exe", hklm) + "]",
       R"([{"Name":"Tool","DisplayName":"Tool","Command":"C:\\t\\tool.exe","Location":"HKLM\\Run","User":"u","Sources":["HKLM\\Run"],"IsDisabled":true,"Safety":""}])"},
      {"same clean name, different programs: two entries",
       "[" + row("disabled_Tool", "C:\\\\old\\\\tool1.exe", hku, true) + "," +
           row("Tool", "C:\\\\new\\\\tool2.exe", hku) + "]",
       R"([{"Name":"Tool","DisplayName":"Tool","Command":"C:\\old\\tool1.exe","Location":"HKU\\S-1\\Run","User":"u","Sources":["HKU\\S-1\\Run"],"IsDisabled":true,"Safety":""},)"
       R"({"Name":"Tool","DisplayName":"Tool","Command":"C:\\new\\tool2.exe","Location":"HKU\\S-1\\Run","User":"u","Sources":["HKU\\S-1\\Run"],"IsDisabled":false,"Safety":""}])"},
      {"no location anywhere: empty Location and Sources", "[" + row("Tool", "tool.exe", "") + "]",
       R"([{"Name":"Tool","DisplayName":"Tool","Command":"tool.exe","Location":"","User":"u","Sources":[],"IsDisabled":false,"Safety":""}])"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    const auto answer = startup_programs_from_output(c.output);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, c.answer) << c.what;
  }
}

TEST(StartupProgramsFromOutput, UserPlaceWinsWhicheverRowCameFirst) {
  const std::string hklm_row = row("Vendor Tool", "C:\\\\v\\\\tool.exe", R"(HKLM\\Run)");
  const std::string hku_row = row("ToolUser", "C:\\\\u\\\\Tool.exe /x", R"(HKU\\S-1\\Run)");
  for (const auto& output :
       {"[" + hklm_row + "," + hku_row + "]", "[" + hku_row + "," + hklm_row + "]"}) {
    ::testing::internal::CaptureStderr();
    const auto answer = startup_programs_from_output(output);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answer);
    EXPECT_THAT(
        *answer,
        HasSubstr(
            R"("Name":"ToolUser","DisplayName":"ToolUser","Command":"C:\\u\\Tool.exe /x","Location":"HKU\\S-1\\Run","User":"u","Sources":["HKU\\S-1\\Run","HKLM\\Run"])"))
        << output;
  }
}

}  // namespace
}  // namespace tovra::apps
