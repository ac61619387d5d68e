/*
 * Checks the default file filter, its JSON reader and writer, and the conversion of its thresholds
 * to bytes and seconds. The fixture redirects the user's folders into a temporary one, so the
 * expected defaults can be built from the same paths the code under test looks up. Reader tests go
 * from text through json::parse to file_filter_from_json, and members that are left out or null
 * fall back to those defaults.
 */
#include "record/file_filter.hpp"

#include <gtest/gtest.h>

#include "platform/utf8_path.hpp"
#include "support/temp_env.hpp"

namespace tovra::record {
namespace {

class FileFilterTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  // Must be declared after dir: members are built in declaration order, and this one needs dir's
  // path.
  testing::IsolatedFolders folders{dir.path()};

  // The order counts, since vectors compare element by element: the three profile folders, then
  // temp.
  std::vector<std::string> default_folders() const {
    return {(folders.home() / "Downloads").string(), (folders.home() / "Desktop").string(),
            (folders.home() / "Documents").string(), folders.temp().string()};
  }
  json::Result<FileFilter> read(const char* text) const {
    auto v = json::parse(text);
    // A failure here means a table row is not valid JSON, which differs from valid JSON that the
    // filter reader refuses.
    EXPECT_TRUE(v) << text;
    return file_filter_from_json(*v);
  }
};

TEST_F(FileFilterTest, DefaultHoldsProfileFoldersThenTemp) {
  const FileFilter f = file_filter_default();
  EXPECT_EQ(f.folders, default_folders());
  EXPECT_EQ(f.min_size_kb, 10240u);
  EXPECT_EQ(f.min_age_days, 90u);
}

// A folder that is not known is left out, with no empty entry in its place; the others keep their
// order.
TEST_F(FileFilterTest, WithoutProfileFolderOnlyTemp) {
  EXPECT_EQ(file_filter_default_for({std::nullopt, std::nullopt, std::nullopt}, "/tmp").folders,
            std::vector<std::string>{"/tmp"});
  // Compared as paths: the folders keep the system's own separator.
  std::vector<std::filesystem::path> folders;
  for (const auto& folder :
       file_filter_default_for({"/home/u/Downloads", std::nullopt, "/home/u/Documents"},
                               std::nullopt)
           .folders)
    folders.push_back(platform::path_from_utf8(folder));
  EXPECT_EQ(folders,
            (std::vector<std::filesystem::path>{"/home/u/Downloads", "/home/u/Documents"}));
}

TEST_F(FileFilterTest, ReadTable) {
  // The largest 64-bit value. Megabytes are multiplied by 1024: 18014398509481984 is 2^54, so the
  // product 2^64 is one too large and is capped here, while one megabyte less gives 2^64 - 1024
  // exactly.
  constexpr std::uint64_t kMax = 18446744073709551615ull;
  const struct {
    const char* text;
    std::optional<std::uint64_t> size_kb;  // nullopt: the read fails
    std::uint64_t age_days;
    std::optional<std::vector<std::string>> folders;  // nullopt: the defaults
  } cases[] = {
      {R"({"min_size_mb":5})", 5120, 90, std::nullopt},
      {R"({"min_size_kb":100,"min_size_mb":5})", 100, 90, std::nullopt},
      {R"({"min_size_kb":null,"min_size_mb":2})", 2048, 90, std::nullopt},
      {R"({"min_size_mb":18014398509481984})", kMax, 90, std::nullopt},
      {R"({"min_size_mb":18446744073709551615})", kMax, 90, std::nullopt},
      {R"({"min_size_mb":18014398509481983})", 18446744073709550592ull, 90, std::nullopt},
      {R"({"folders":[]})", 10240, 90, std::vector<std::string>{}},
      {R"({"folders":null,"min_age_days":7,"unknown":1})", 10240, 7, std::nullopt},
      {"[]", 10240, 90, std::nullopt},
      {R"([["C:\\x"],5])", 5, 90, std::vector<std::string>{"C:\\x"}},
      {R"([null,null,1,3])", 1024, 3, std::nullopt},
      {R"({"min_age_days":1.5})", std::nullopt, 0, std::nullopt},
      {R"({"min_size_kb":-1})", std::nullopt, 0, std::nullopt},
      {R"({"min_size_kb":"5"})", std::nullopt, 0, std::nullopt},
      {R"({"folders":"C:\\x"})", std::nullopt, 0, std::nullopt},
      {R"({"folders":[1]})", std::nullopt, 0, std::nullopt},
      {R"({"min_age_days":1,"min_age_days":2})", std::nullopt, 0, std::nullopt},
      {"[[],1,2,3,4]", std::nullopt, 0, std::nullopt},
      {"7", std::nullopt, 0, std::nullopt},
  };
  // Array rows are read by position: folders, kilobytes, megabytes, days. So [null,null,1,3] gives
  // 1 MB = 1024 KB and 3 days, and a fifth element is refused.
  for (const auto& c : cases) {
    auto f = read(c.text);
    ASSERT_EQ(f.has_value(), c.size_kb.has_value()) << c.text;
    // Rows that expect a refusal end here, so their zero ages are only fillers.
    if (!f) continue;
    EXPECT_EQ(f->min_size_kb, *c.size_kb) << c.text;
    EXPECT_EQ(f->min_age_days, c.age_days) << c.text;
    EXPECT_EQ(f->folders, c.folders.value_or(default_folders())) << c.text;
  }
  EXPECT_EQ(read("7").error(), "invalid type: integer `7`, expected struct Raw");
}

TEST_F(FileFilterTest, OlderSizeKeyIsWrittenInCurrentForm) {
  auto f = read(R"({"folders":["/data"],"min_size_mb":1})");
  ASSERT_TRUE(f);
  EXPECT_EQ(json::dump_compact(file_filter_to_json(*f)),
            R"({"folders":["/data"],"min_size_kb":1024,"min_age_days":90})");
}

// 213503982334602 is the smallest number of days whose 86400-fold passes 2^64 - 1, so both
// thresholds stop at the maximum instead of wrapping round to a tiny one.
TEST_F(FileFilterTest, ThresholdsSaturate) {
  FileFilter f;
  f.min_size_kb = 18014398509481984ull;
  f.min_age_days = 213503982334602ull;
  EXPECT_EQ(f.min_size_bytes(), 18446744073709551615ull);
  EXPECT_EQ(f.min_age_seconds(), 18446744073709551615ull);
  f.min_size_kb = 3;
  f.min_age_days = 2;
  EXPECT_EQ(f.min_size_bytes(), 3072u);
  EXPECT_EQ(f.min_age_seconds(), 172800u);
}

}  // namespace
}  // namespace tovra::record
