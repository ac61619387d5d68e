/*
 * Checks the battery readers from plain text up to started programs. The first tests feed HTML
 * rows, status codes and JSON to the parsers, which answer malformed input with no value or with
 * an empty record. The later ones let FakeTools stand in for PowerShell and powercfg, then check
 * the result, the recorded command lines and the temp folder. In a full report read, powercfg
 * writes HTML to a given path, the parsers take the capacities from it, and PowerShell is asked
 * for charge and status after a battery was found there.
 */
#include "device/battery.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include "platform/powershell_text.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::device {
namespace {

using Strings = std::vector<std::string>;

// The tests below expect this file to hold a design capacity of 50000, a full charge capacity of
// 40000 and 1234 cycles. Changing the file changes their expected 80.0 percent health too.
const std::filesystem::path kReportFixture =
    std::filesystem::path(TOVRA_SOURCE_DIR) / "tests/fixtures/battery/report.html";

// Builds one table row with the label inside a span, so closing and opening tags stand between
// label and value and a parser has to step over them. The views are turned into strings first
// because a string literal or string is being joined to them with the plus operator.
std::string cell(std::string_view label, std::string_view value) {
  return "<tr><td><span class=\"label\">" + std::string(label) + "</span></td><td>" +
         std::string(value) + "</td></tr>";
}

// Commas, dots and plain blanks between digits are dropped as group separators, so three spellings
// of 45,036 give 45036. The long row of nines is near 10 to the 20th, above the 64-bit limit of
// about 1.8 times 10 to the 19th, and gives no value instead of a wrapped one. The unit must be
// mWh, and a row with another label must not be picked up.
TEST(ParseMwhValue, ReadsTheLastTagsTextBeforeTheUnit) {
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {cell("DESIGN CAPACITY", "45,036 mWh"), 45036},
      {cell("DESIGN CAPACITY", "45.036 mWh"), 45036},
      {cell("DESIGN CAPACITY", "45 036 mWh"), 45036},
      {cell("DESIGN CAPACITY", "\n  +45036\t mWh"), 45036},
      {cell("DESIGN CAPACITY", "45\u00a0036 mWh"), std::nullopt},  // non-breaking space
      {cell("DESIGN CAPACITY", "- mWh"), std::nullopt},
      {cell("DESIGN CAPACITY", " mWh"), std::nullopt},
      {cell("DESIGN CAPACITY", "99,999,999,999,999,999,999 mWh"), std::nullopt},
      {cell("DESIGN CAPACITY", "45,036 Wh"), std::nullopt},
      {"DESIGN CAPACITY 45,036 mWh", std::nullopt},  // no tag before the number
      {cell("FULL CHARGE CAPACITY", "45,036 mWh"), std::nullopt},
  };
  for (const auto& [html, expected] : cases) {
    EXPECT_EQ(parse_mwh_value(html, "DESIGN CAPACITY"), expected) << html;
  }
}

// This parser is stricter than the one for mWh: a comma may group digits, but a blank inside the
// number makes it unreadable, while blanks around it are fine. Zero is a real reading and stays
// distinct from the dash, which gives no value.
TEST(ParseTdNumber, ReadsTheFirstCellAfterTheLabel) {
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {cell("CYCLE COUNT", "1,234"), 1234},
      {cell("CYCLE COUNT", " 0 "), 0},
      {cell("CYCLE COUNT", "-"), std::nullopt},
      {cell("CYCLE COUNT", "1 234"), std::nullopt},
      {"<td>CYCLE COUNT</td><td>12", std::nullopt},  // no closing tag
      {"CYCLE COUNT", std::nullopt},
      {cell("NAME", "12"), std::nullopt},
  };
  for (const auto& [html, expected] : cases) {
    EXPECT_EQ(parse_td_number(html, "CYCLE COUNT"), expected) << html;
  }
}

// The same codes have two outward forms. The report leaves the status empty for a code that says
// nothing definite, while the page gets the word Unknown. The last code is 2 to the 32nd, so the
// functions must accept a value wider than 32 bits.
TEST(StatusTexts, TheReportAndThePageReadTheDocumentedCodesAlike) {
  // 2 is on mains (nothing discharging, not necessarily charging); 11 is partially charged,
  // which says nothing of the flow.
  const std::tuple<std::uint64_t, std::optional<std::string>, std::string> cases[] = {
      {0, std::nullopt, "Unknown"},      {1, "Discharging", "Discharging"},
      {2, std::nullopt, "Unknown"},      {3, "Full", "Full"},
      {4, "Discharging", "Discharging"}, {5, "Discharging", "Discharging"},
      {6, "Charging", "Charging"},       {7, "Charging", "Charging"},
      {8, "Charging", "Charging"},       {9, "Charging", "Charging"},
      {10, std::nullopt, "Unknown"},     {11, std::nullopt, "Unknown"},
      {12, std::nullopt, "Unknown"},     {4294967296, std::nullopt, "Unknown"},
  };
  for (const auto& [code, report, page] : cases) {
    EXPECT_EQ(report_status_text(code), report) << code;
    EXPECT_EQ(info_status_text(code), page) << code;
    // The script hands the code over as it is.
    const auto info =
        battery_info_from_output(R"({"present":true,"status":)" + std::to_string(code) + "}");
    // A numeric status in the script's record goes through the same mapping as info_status_text,
    // so the page sees a word and not a number.
    EXPECT_EQ(info.status, page) << code;
  }
  // A null status stays empty and does not become Unknown, which keeps "no status given" apart
  // from "a code without a meaning".
  EXPECT_EQ(battery_info_from_output(R"({"present":false,"status":null})").status, std::nullopt);
}

// The record may come as an object or as an array of the eight values in field order. Keys that
// are left out stay empty and extra keys are ignored, but one bad value discards the whole record:
// a cycle count of 12.5 next to present true gives a result with present false. Duplicate keys, a
// short array and text after the value are refused the same way.
TEST(BatteryInfoFromOutput, ReadsTheScriptsRecordOrFallsBackToNoBattery) {
  // The values follow the field order of BatteryInfo, which is also the order of the array form in
  // the second case.
  BatteryInfo full{true, 87.0, 90.0, 312, 50000, 45000, "Charging", 1.5};
  const std::pair<std::string, BatteryInfo> cases[] = {
      {R"({"present":true,"charge_percent":87,"health_percent":90.0,"cycle_count":312,)"
       R"("design_capacity_mwh":50000,"full_charge_capacity_mwh":45000,"status":"Charging",)"
       R"("estimated_hours_remaining":1.5,"extra":[1]})",
       full},
      {R"([true,87,90.0,312,50000,45000,"Charging",1.5])", full},
      {R"({"present":null,"charge_percent":null})", {}},
      {R"({"present":false,"status":"Unknown"})", BatteryInfo{.status = "Unknown"}},
      {R"({"present":true})", BatteryInfo{.present = true}},
      {R"({"present":true,"cycle_count":-1})", {}},
      {R"({"present":true,"cycle_count":12.5})", {}},
      {R"({"present":true,"present":true})", {}},
      {R"({"present":"yes"})", {}},
      {R"([true,87,90.0,312,50000,45000,"Charging"])", {}},
      {R"({"present":true} x)", {}},
      {"  \r\n", {}},
      {"WARNING: something", {}},
  };
  for (const auto& [output, expected] : cases) {
    EXPECT_EQ(battery_info_from_output(output), expected) << output;
  }
  // The whole number 87 is written back as 87.0 because the charge is held as a floating-point
  // value, while counts and capacities stay whole.
  EXPECT_EQ(json::dump_compact(battery_info_to_json(full)),
            R"({"present":true,"charge_percent":87.0,"health_percent":90.0,"cycle_count":312,)"
            R"("design_capacity_mwh":50000,"full_charge_capacity_mwh":45000,"status":"Charging",)"
            R"("estimated_hours_remaining":1.5})");
  // An empty record still writes every key, with null for a missing value, so a reader of the JSON
  // can rely on a fixed set of keys.
  EXPECT_EQ(json::dump_compact(battery_info_to_json({})),
            R"({"present":false,"charge_percent":null,"health_percent":null,"cycle_count":null,)"
            R"("design_capacity_mwh":null,"full_charge_capacity_mwh":null,"status":null,)"
            R"("estimated_hours_remaining":null})");
}

// The exit code does not matter here: the fake ends with 1 and its output is still read. An error
// comes back when PowerShell cannot be started at all.
TEST(ReadBatteryInfo, RunsTheScriptAndReadsWhateverItPrinted) {
  testing::FakeTools tools;
  tools.install("powershell",
                {{.stdout_text = R"({"present":true,"charge_percent":50})", .exit_code = 1}});
  EXPECT_EQ(read_battery_info(), (BatteryInfo{.present = true, .charge_percent = 50.0}));
  const auto calls = tools.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (Strings{"-NoProfile", "-NonInteractive", "-Command",
                                    platform::powershell_utf8_script(battery_script())}));

  testing::TempDir empty;
  testing::ScopedEnv env;
  // The tools folder is looked up again on the next call, so pointing the variable at an empty
  // folder after the first read takes PowerShell away. The error is then the system's own text for
  // a missing file.
  env.set("TOVRA_WINDOWS_TOOLS", empty.path().string());
  EXPECT_EQ(read_battery_info().error(), std::generic_category().message(ENOENT));
}

// A battery counts as present when either capacity was found. Health is full charge over design:
// 40,000 of 50,000 gives 80.0, and 52,000 of 50,000 would be 104 but is capped at 100.0. A design
// capacity of zero or none gives no health, which also avoids a division by zero. A cycle count
// alone does not make a battery, and it is then dropped from the result as well.
TEST(BatteryReportFromHtml, DerivesPresenceAndHealth) {
  const auto design = [](std::string_view v) { return cell("DESIGN CAPACITY", v); };
  const auto full = [](std::string_view v) { return cell("FULL CHARGE CAPACITY", v); };
  struct Case {
    std::string html;
    BatteryReport expected;
  };
  const Case cases[] = {
      {design("50,000 mWh") + full("40,000 mWh") + cell("CYCLE COUNT", "1,234"),
       {true, 50000, 40000, 80.0, 1234}},
      {design("50,000 mWh") + full("52,000 mWh"), {true, 50000, 52000, 100.0, {}}},
      {design("0 mWh") + full("40,000 mWh"), {true, 0, 40000, {}, {}}},
      {full("40,000 mWh") + cell("CYCLE COUNT", "-"), {true, {}, 40000, {}, {}}},
      {cell("CYCLE COUNT", "12"), {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(battery_report_from_html(c.html), c.expected) << c.html;
}

// Gives the read its own temp folder and two scripted programs. The member order matters: folders
// is built from dir, and members are destroyed in reverse order, so dir outlives the redirection
// that points into it.
class ReadBatteryReport : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::FakeTools tools;  // made first, so that its folder is not in the isolated temp folder
  testing::IsolatedFolders folders{dir.path()};

  // The fake writes the HTML to whatever path follows /output, so the test sees a report when the
  // code passes the path there and reads the same file back.
  void powercfg_writes(const std::string& html) {
    tools.install("powercfg", {{.write_after_arg = "/output", .write_text = html}});
  }
  void battery_query_prints(const std::string& output) {
    tools.install("powershell", {{.stdout_text = output}});
  }
};

// Reads the report twice, so that the paths of two runs can be compared. BatteryStatus 2 gives a
// null status although the query succeeded.
TEST_F(ReadBatteryReport, ReadsTheReportPowercfgWroteToAFreshPrivatePathAndDeletesIt) {
  powercfg_writes(testing::read_file(kReportFixture));
  battery_query_prints(R"({"EstimatedChargeRemaining":87,"BatteryStatus":2})");

  EXPECT_EQ(json::dump_compact(battery_report_to_json(read_battery_report())),
            R"({"present":true,"design_capacity_mwh":50000,"full_charge_capacity_mwh":40000,)"
            R"("health_percent":80.0,"cycle_count":1234,"charge_percent":87.0,"status":null})");
  EXPECT_EQ(read_battery_report().status, std::nullopt);

  const auto calls = tools.calls("powercfg");
  // Two reads make two runs, so a report with content does not cause the second attempt that an
  // empty one does.
  ASSERT_EQ(calls.size(), 2u);
  std::set<std::string> paths;
  for (const auto& call : calls) {
    ASSERT_EQ(call.args.size(), 5u);
    EXPECT_EQ(call.args[0], "/batteryreport");
    EXPECT_EQ(call.args[1], "/output");
    EXPECT_EQ((Strings{call.args[3], call.args[4]}), (Strings{"/duration", "1"}));
    const std::filesystem::path path = call.args[2];
    // The report lies in a folder of its own directly under the temp folder, hence two steps up
    // from the file.
    EXPECT_EQ(path.parent_path().parent_path(), folders.temp());
    paths.insert(call.args[2]);
  }
  EXPECT_EQ(paths.size(), 2u) << "each call has its own report file";
  EXPECT_TRUE(std::filesystem::is_empty(folders.temp())) << "the report and its folder are gone";

  const auto query = tools.calls("powershell");
  ASSERT_FALSE(query.empty());
  EXPECT_EQ(query[0].args,
            (Strings{"-NoProfile", "-NonInteractive", "-Command",
                     platform::powershell_utf8_script(
                         "Get-CimInstance Win32_Battery | Select-Object -First 1 | Select-Object "
                         "EstimatedChargeRemaining, BatteryStatus | ConvertTo-Json -Compress")}));
}

// The first run carries /duration, matches the first rule and leaves an empty file. The second run
// lacks that argument and falls to the rule without a match, which writes a usable row.
TEST_F(ReadBatteryReport, RunsPowercfgOnceMoreWithoutTheDurationWhenTheReportIsEmpty) {
  tools.install("powercfg", {{.match = "/duration", .write_after_arg = "/output", .write_text = ""},
                             {.write_after_arg = "/output",
                              .write_text = cell("FULL CHARGE CAPACITY", "40,000 mWh")}});
  battery_query_prints(R"({"EstimatedChargeRemaining":55.5,"BatteryStatus":11})");

  const auto report = read_battery_report();
  // Partially charged says nothing of the flow.
  EXPECT_EQ(report, (BatteryReport{true, {}, 40000, {}, {}, 55.5, std::nullopt}));
  const auto calls = tools.calls("powercfg");
  ASSERT_EQ(calls.size(), 2u);
  // What is left is /batteryreport, /output and the path; the two duration arguments are gone. The
  // path is the one from the first run, so there is still a single file to delete.
  EXPECT_EQ(calls[1].args.size(), 3u);
  EXPECT_EQ(calls[0].args[2], calls[1].args[2]);
  EXPECT_TRUE(std::filesystem::is_empty(folders.temp()));
}

// Presence comes from the report, so a useless query must not undo it. The number given as text,
// the negative code, the list around the record and the code written as 2.0 are each refused and
// not converted.
TEST_F(ReadBatteryReport, ChargeAndStatusAreNullWhenTheQueryGivesNothingUsable) {
  powercfg_writes(testing::read_file(kReportFixture));
  for (const std::string output :
       {"", "not json", R"({"EstimatedChargeRemaining":"87","BatteryStatus":-1})",
        R"([{"EstimatedChargeRemaining":87}])", R"({"BatteryStatus":2.0})"}) {
    battery_query_prints(output);
    const auto report = read_battery_report();
    EXPECT_TRUE(report.present) << output;
    EXPECT_EQ(report.charge_percent, std::nullopt) << output;
    EXPECT_EQ(report.status, std::nullopt) << output;
  }
}

// The query is set up with a full and valid answer, so charge and status would show up in the
// result if it were consulted without a battery in the report.
TEST_F(ReadBatteryReport, WithoutAReportThereIsNoBatteryAndNoFurtherQuery) {
  battery_query_prints(R"({"EstimatedChargeRemaining":87,"BatteryStatus":3})");
  // No powercfg at all, then one that writes a report without the capacities.
  EXPECT_EQ(read_battery_report(), BatteryReport{});
  powercfg_writes("<html><body>No batteries are installed.</body></html>");
  EXPECT_EQ(json::dump_compact(battery_report_to_json(read_battery_report())),
            R"({"present":false,"design_capacity_mwh":null,"full_charge_capacity_mwh":null,)"
            R"("health_percent":null,"cycle_count":null,"charge_percent":null,"status":null})");
  EXPECT_FALSE(tools.was_called("powershell"));
  EXPECT_TRUE(std::filesystem::is_empty(folders.temp()));
}

}  // namespace
}  // namespace tovra::device
