// The scan's answer: which categories stay, their order, the totals and the CO2 figure.
#include "files/scan_summary.hpp"

#include <gtest/gtest.h>

namespace tovra::files {
namespace {

// These tests hand build_scan_summary lists of categories with made-up files and check the answer
// it forms: which categories stay, in what order, and the totals and CO2 figures over them. Only
// name and size vary between the files, so each expected figure can be added up from the case
// itself. The last test turns such answers into JSON and compares the text exactly, key order
// included.
FileInfo file(std::string name, std::uint64_t size) {
  return {"/h/" + name, name, size, "2024-03-05", 1709677800, {}};
}

// Keeps the order of the result, since that order is what the test checks.
std::vector<std::string> names(const FileScanResult& result) {
  std::vector<std::string> out;
  for (const auto& c : result.categories) out.push_back(c.name);
  return out;
}

// Downloads (300 + 200) and Desktop (500) tie and stay in scan order. Temp Files stays because it
// has a file, though its size is 0; Music and the recycle bin have none and go.
TEST(ScanSummary, DropsEmptyCategoriesAndOrdersBySizeKeepingScanOrderOnTies) {
  const auto result = build_scan_summary({
      {"Junk (Recycle Bin)", {}},
      {"Downloads", {file("a", 300), file("b", 200)}},
      {"Desktop", {file("c", 500)}},
      {"Temp Files", {file("d", 0)}},
      {"Documents", {file("e", 900)}},
      {"Music", {}},
  });
  EXPECT_EQ(names(result),
            (std::vector<std::string>{"Documents", "Downloads", "Desktop", "Temp Files"}));
  EXPECT_EQ(result.total_files, 5u);
  // 900 + 500 + 500 + 0 = 1900.
  EXPECT_EQ(result.total_size_bytes, 1900u);
  const auto& downloads = result.categories[1];
  EXPECT_EQ(downloads.file_count, 2u);
  EXPECT_EQ(downloads.size_bytes, 500u);
  EXPECT_EQ(downloads.files, (std::vector<FileInfo>{file("a", 300), file("b", 200)}));
  const auto& temp = result.categories[3];
  EXPECT_EQ(temp.size_bytes, 0u);
  EXPECT_EQ(temp.size_gb, 0.0);
}

// One GB here is 1073741824 bytes and stands for 5200 g of CO2, so 1610612736 bytes give 1.5 GB,
// 7800 g and 7.8 kg. The row with two halves shows that the figures come from the sum over the
// categories.
TEST(ScanSummary, FiguresFromTheTotalBytes) {
  const struct {
    std::vector<std::uint64_t> sizes;
    double total_size_gb, co2_grams, co2_kg;
  } cases[] = {
      {{}, 0, 0, 0},
      {{1073741824}, 1, 5200, 5.2},
      {{536870912, 536870912}, 1, 5200, 5.2},
      {{1610612736}, 1.5, 7800, 7.8},
  };
  for (const auto& c : cases) {
    CollectedCategories collected;
    // Each size gets a category of its own, so the total has to be added up across categories.
    for (std::size_t i = 0; i < c.sizes.size(); ++i)
      collected.push_back({"C" + std::to_string(i), {file("f", c.sizes[i])}});
    const auto result = build_scan_summary(collected);
    EXPECT_DOUBLE_EQ(result.total_size_gb, c.total_size_gb);
    EXPECT_DOUBLE_EQ(result.co2_grams, c.co2_grams);
    EXPECT_DOUBLE_EQ(result.co2_kg, c.co2_kg);
  }
}

// Totals are plain sums over the categories, so the same path listed twice gives 2 files and 20
// bytes.
TEST(ScanSummary, AFileInTwoCategoriesCountsInBoth) {
  const auto result =
      build_scan_summary({{"Temp Files", {file("x", 10)}}, {"System & AppData", {file("x", 10)}}});
  EXPECT_EQ(result.total_files, 2u);
  EXPECT_EQ(result.total_size_bytes, 20u);
}

// A scan that finds nothing still has every total and an empty list. Whole figures keep their
// decimal part, as in 0.0 and 5200.0.
TEST(ScanSummary, JsonHasTheTotalsFirstThenTheCategories) {
  EXPECT_EQ(scan_summary_to_json(build_scan_summary({{"Downloads", {}}})),
            R"({"total_files":0,"total_size_bytes":0,"total_size_gb":0.0,"co2_grams":0.0,)"
            R"("co2_kg":0.0,"categories":[]})");
  EXPECT_EQ(
      scan_summary_to_json(build_scan_summary({{"Downloads", {file("a", 1073741824)}}})),
      R"({"total_files":1,"total_size_bytes":1073741824,"total_size_gb":1.0,"co2_grams":5200.0,)"
      R"("co2_kg":5.2,"categories":[{"name":"Downloads","file_count":1,)"
      R"("size_bytes":1073741824,"size_gb":1.0,"files":[{"path":"/h/a","name":"a",)"
      R"("size":1073741824,"modified":"2024-03-05","last_modified":1709677800,)"
      R"("classification_tags":[]}]}]})");
}

}  // namespace
}  // namespace tovra::files
