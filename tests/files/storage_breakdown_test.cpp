// The storage breakdown: the strict reader of the script's output, the PowerShell call, and the
// rows as the page reads them.
#include "files/storage_breakdown.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/powershell_text.hpp"
#include "support/fake_tools.hpp"
#include "support/scoped_settings.hpp"

namespace tovra::files {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Rows = std::vector<PsFolderSize>;

TEST(StorageBreakdownOutput, ReadsOneRowOrAListAndRefusesAnyOtherShape) {
  const PsFolderSize windows{"Windows", "C:\\Windows", 24.5};
  const PsFolderSize music{"Music", "C:\\Users\\u\\Music", 0};
  const struct {
    std::string output;
    std::optional<Rows> rows;
    std::string error_part;
  } cases[] = {
      {"", Rows{}, ""},
      {R"({"name":"Windows","path":"C:\\Windows","size_gb":24.5})", Rows{windows}, ""},
      {R"([{"name":"Windows","path":"C:\\Windows","size_gb":24.5},)"
       R"({"size_gb":0,"extra":[1],"path":"C:\\Users\\u\\Music","name":"Music"}])",
       Rows{windows, music}, ""},
      {R"([["Windows","C:\\Windows",24.5]])", Rows{windows}, ""},
      {R"([{"name":"Windows","size_gb":1.5}])", std::nullopt, "missing field `path`"},
      {R"([{"name":"a","name":"b","path":"p","size_gb":1}])", std::nullopt,
       "duplicate field `name`"},
      {R"([{"name":"a","path":"p","size_gb":"1"}])", std::nullopt, "expected f64"},
      {R"([["a","p"]])", std::nullopt, "invalid length 2"},
      {R"([["a","p",1,2]])", std::nullopt, "invalid length 4"},
      {R"([5])", std::nullopt, "struct PsFolderSize"},
      {"WARNING: something", std::nullopt, ""},
      {R"({"name":"a","path":"p","size_gb":1} trailing)", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto got = storage_breakdown_from_output(c.output);
    if (c.rows) {
      ASSERT_TRUE(got) << c.output << ": " << got.error();
      EXPECT_EQ(*got, *c.rows) << c.output;
    } else {
      ASSERT_FALSE(got) << c.output;
      EXPECT_THAT(got.error(), StartsWith("Failed to parse storage JSON: ")) << c.output;
      EXPECT_THAT(got.error(), HasSubstr(c.error_part)) << c.output;
    }
  }
}

TEST(StorageBreakdownOutput, RowsAreWrittenWithTheirThreeKeys) {
  EXPECT_EQ(
      json::dump_compact(storage_breakdown_to_ordered(
          {{"Windows", "C:\\Windows", 1.5}, {"Music", "C:\\M", 0}, {"x", "y", NAN}})),
      R"([{"name":"Windows","path":"C:\\Windows","size_gb":1.5},)"
      R"({"name":"Music","path":"C:\\M","size_gb":0.0},{"name":"x","path":"y","size_gb":null}])");
}

TEST(StorageBreakdown, RunsTheScriptQuietlyAndReadsWhatItPrints) {
  testing::FakeTools tools;
  // The exit status is not what decides: the output is.
  tools.install(
      "powershell",
      {{.stdout_text = "\r\n[{\"name\":\"Users (your files)\",\"path\":\"C:\\\\Users\\\\u\","
                       "\"size_gb\":120.25}]\r\n",
        .exit_code = 1}});
  const auto rows = read_storage_breakdown();
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(*rows, (Rows{{"Users (your files)", "C:\\Users\\u", 120.25}}));

  const auto calls = tools.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].args.size(), 4u);
  EXPECT_EQ(calls[0].args[0], "-NoProfile");
  EXPECT_EQ(calls[0].args[1], "-NonInteractive");
  EXPECT_EQ(calls[0].args[2], "-Command");
  EXPECT_EQ(calls[0].args[3], platform::powershell_utf8_script(storage_breakdown_script()));
}

TEST(StorageBreakdown, TheScriptMeasuresTheTenFoldersUnderTheProfileFromTheEnvironment) {
  const std::string script(storage_breakdown_script());
  EXPECT_THAT(script, HasSubstr("$env:USERPROFILE"));
  EXPECT_THAT(script, ::testing::Not(HasSubstr("USERNAME")));
  for (const char* name :
       {"'Windows'", "'Program Files'", "'Program Files (x86)'", "'AppData (apps)'",
        "'Users (your files)'", "'Downloads'", "'Documents'", "'Videos'", "'Music'", "'Pictures'"})
    EXPECT_THAT(script, HasSubstr(name));
}

TEST(StorageBreakdown, OutlastsTheGuardThatEndsOtherChildren) {
  // Ten folders of 8 s and PowerShell's start take longer than the guard of other programs;
  // scaled down here: a guard of 1 s against a measurement of 2 s.
  const testing::ScopedChildTimeLimit guard(std::chrono::seconds(1));
  testing::FakeTools tools;
  tools.install("powershell",
                {{.stdout_text = R"({"name":"Windows","path":"C:\\Windows","size_gb":24.5})",
                  .sleep_seconds = 2}});
  const auto rows = read_storage_breakdown();
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(*rows, (Rows{{"Windows", "C:\\Windows", 24.5}}));
}

TEST(StorageBreakdown, WithoutPowerShellTheSystemsReasonIsTheError) {
  testing::FakeTools tools;  // an empty tools folder
  const auto rows = read_storage_breakdown();
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error(), "No such file or directory");
}

}  // namespace
}  // namespace tovra::files
