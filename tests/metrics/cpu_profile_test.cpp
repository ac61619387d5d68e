#include "metrics/cpu_profile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/system_info.hpp"

namespace tovra::metrics {
namespace {

struct BrandCase {
  std::string brand;
  CpuProfile expected;
  std::string why;
};

class LookupCpuProfile : public ::testing::TestWithParam<BrandCase> {};

TEST_P(LookupCpuProfile, GivesTheProfileOfTheBrandText) {
  const auto& c = GetParam();
  const CpuProfile got = lookup_cpu_profile(c.brand);
  EXPECT_EQ(got.cpu_tdp_watts, c.expected.cpu_tdp_watts) << c.why;
  EXPECT_EQ(got.igpu_watts, c.expected.igpu_watts) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    RealProcessorNames, LookupCpuProfile,
    ::testing::Values(
        BrandCase{"11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz", {15, 4}, "first row"},
        BrandCase{"12th Gen Intel(R) Core(TM) i7-12700H",
                  {45, 6},
                  "the H row stands before the desktop row whose text it contains"},
        BrandCase{"13th Gen Intel(R) Core(TM) i7-13700K", {65, 6}, "desktop row"},
        BrandCase{"13th Gen Intel(R) Core(TM) i5-1340P", {28, 6}, "P row"},
        BrandCase{"11th Gen Intel(R) Core(TM) i7-11800H @ 2.30GHz",
                  {45, 0},
                  "a row without integrated graphics"},
        BrandCase{"Intel(R) Core(TM) Ultra 7 155H", {28, 6}, "Ultra row before the H rule"},
        BrandCase{"AMD Ryzen 7 5800H with Radeon Graphics",
                  {65, 0},
                  "the desktop row matches first and the table comes before the rules"},
        BrandCase{"AMD Ryzen 9 7950X 16-Core Processor", {105, 4}, "105 W row"},
        BrandCase{"AMD Ryzen 5 5600X 6-Core Processor", {65, 0}, "desktop without graphics"},
        BrandCase{"AMD Ryzen AI 9 HX 370 w/ Radeon 890M", {28, 6}, "table before \" HX\""},
        BrandCase{"Apple M2 Pro", {20, 8}, "Apple row"},
        BrandCase{"AMD Ryzen 7 4800HS with Radeon Graphics", {45, 6}, "\"HS \""},
        BrandCase{"AMD Ryzen 7 7745HX with Radeon Graphics", {45, 6}, "\"HX \""},
        BrandCase{"AMD Ryzen 7 4800H with Radeon Graphics",
                  {65, 6},
                  "an H without a blank before it and not at the end matches no rule"},
        BrandCase{"Intel(R) Core(TM) i7-10750H", {45, 6}, "ends in H"},
        BrandCase{"AMD Ryzen 9 5900HS", {105, 0}, "the 5900 desktop row occurs in it"},
        BrandCase{"AMD Ryzen 7 5800HS", {65, 0}, "the 5800 desktop row occurs in it"},
        BrandCase{"AMD Ryzen 5 4600HS", {45, 6}, "ends in HS"},
        BrandCase{"Intel(R) Core(TM) i9-13980HX",
                  {65, 6},
                  "HX neither after a blank, before one, nor at the end"},
        BrandCase{"Intel(R) Core(TM) Ultra 9 185H",
                  {45, 6},
                  "ends in H, which comes before the Ultra rule"},
        BrandCase{"Intel(R) Core(TM) Ultra 7 258V", {15, 4}, "Ultra rule"},
        BrandCase{"Intel(R) Core(TM) i3 U Series", {15, 4}, "\" U \""},
        BrandCase{"Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz",
                  {65, 6},
                  "the clock rate hides the final U"},
        BrandCase{"Intel(R) Core(TM) i7-8565U", {15, 4}, "ends in U"},
        BrandCase{"ryzen 5 5500u", {65, 6}, "lower case matches neither the table nor the rule"},
        BrandCase{"AMD EPYC 7763 64-Core Processor", {65, 6}, "server part: the default"},
        BrandCase{"", {65, 6}, "empty brand"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(CpuModelTable, HoldsTheKnownModelsInOrder) {
  EXPECT_EQ(cpu_model_table.front().model, "i5-1135G7");
  EXPECT_EQ(cpu_model_table[15].model, "i7-12700H");
  EXPECT_EQ(cpu_model_table[23].model, "i7-12700");
  EXPECT_EQ(cpu_model_table.back().model, "Apple M4");
  EXPECT_EQ(cpu_model_table.back().profile, (CpuProfile{22, 10}));
}

TEST(DetectCpuProfile, IsTheLookupOfThisMachinesFirstProcessorForEveryCaller) {
  platform::SystemInfo info;
  info.refresh_cpu_all();
  const std::string brand = info.cpus().empty() ? "" : info.cpus().front().brand;
  const CpuProfile expected = lookup_cpu_profile(brand);

  std::vector<CpuProfile> seen(8);
  std::vector<std::thread> readers;
  for (auto& slot : seen) readers.emplace_back([&slot] { slot = detect_cpu_profile(); });
  for (auto& t : readers) t.join();
  for (const auto& p : seen) EXPECT_EQ(p, expected);
}

}  // namespace
}  // namespace tovra::metrics
