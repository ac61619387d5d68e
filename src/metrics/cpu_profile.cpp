#include "metrics/cpu_profile.hpp"

#include <string>

#include "platform/system_info.hpp"

namespace tovra::metrics {

const std::array<CpuModelRow, 54> cpu_model_table = {{
    {"i5-1135G7", {15, 4}},      {"i7-1165G7", {15, 4}},      {"i5-1235U", {15, 4}},
    {"i7-1255U", {15, 4}},       {"i5-1335U", {15, 6}},       {"i7-1355U", {15, 6}},
    {"i5-1340P", {28, 6}},       {"i7-1360P", {28, 6}},       {"Ultra 5 125U", {15, 4}},
    {"Ultra 7 155U", {15, 4}},   {"Ultra 5 125H", {28, 6}},   {"Ultra 7 155H", {28, 6}},
    {"Ultra 5 135H", {28, 6}},   {"Ultra 7 165H", {28, 6}},   {"i7-11800H", {45, 0}},
    {"i7-12700H", {45, 6}},      {"i9-12900H", {45, 6}},      {"i7-13700H", {45, 6}},
    {"i9-13900H", {45, 6}},      {"i7-14700H", {45, 6}},      {"i5-12400", {65, 6}},
    {"i5-13400", {65, 6}},       {"i5-14400", {65, 6}},       {"i7-12700", {65, 6}},
    {"i7-13700", {65, 6}},       {"i7-14700", {65, 6}},       {"i9-12900", {65, 6}},
    {"i9-13900", {65, 6}},       {"i9-14900", {65, 6}},       {"Ryzen 5 5500U", {15, 4}},
    {"Ryzen 7 5700U", {15, 4}},  {"Ryzen 5 6600U", {15, 4}},  {"Ryzen 7 6800U", {15, 4}},
    {"Ryzen 5 7530U", {15, 4}},  {"Ryzen 7 7730U", {15, 4}},  {"Ryzen 5 7640U", {15, 4}},
    {"Ryzen 7 7840U", {15, 4}},  {"Ryzen AI 9", {28, 6}},     {"Ryzen 5 6600H", {45, 6}},
    {"Ryzen 7 6800H", {45, 6}},  {"Ryzen 9 6900HX", {45, 6}}, {"Ryzen 7 7840HS", {45, 6}},
    {"Ryzen 9 7940HS", {45, 6}}, {"Ryzen 5 5600", {65, 0}},   {"Ryzen 5 7600", {65, 4}},
    {"Ryzen 7 5800", {65, 0}},   {"Ryzen 7 7700", {65, 4}},   {"Ryzen 9 5900", {105, 0}},
    {"Ryzen 9 7900", {105, 4}},  {"Ryzen 9 7950", {105, 4}},  {"Apple M1", {15, 6}},
    {"Apple M2", {20, 8}},       {"Apple M3", {22, 10}},      {"Apple M4", {22, 10}},
}};

namespace {

constexpr CpuProfile kHighPerformanceMobile{45, 6};
constexpr CpuProfile kLowPowerMobile{15, 4};
constexpr CpuProfile kDesktop{65, 6};

bool contains(std::string_view brand, std::string_view part) {
  return brand.find(part) != std::string_view::npos;
}

CpuProfile detect_once() {
  platform::SystemInfo info;
  info.refresh_cpu_all();
  const std::string brand = info.cpus().empty() ? std::string() : info.cpus().front().brand;
  return lookup_cpu_profile(brand);
}

}  // namespace

CpuProfile lookup_cpu_profile(std::string_view brand) {
  for (const auto& row : cpu_model_table)
    if (contains(brand, row.model)) return row.profile;
  if (contains(brand, " HX") || contains(brand, "HX ") || contains(brand, " H ") ||
      contains(brand, "HS "))
    return kHighPerformanceMobile;
  if (brand.ends_with("H") || brand.ends_with("HS")) return kHighPerformanceMobile;
  if (contains(brand, " U ")) return kLowPowerMobile;
  if (contains(brand, "Ultra")) return kLowPowerMobile;
  if (brand.empty()) return kDesktop;
  if (brand.ends_with("U")) return kLowPowerMobile;
  return kDesktop;
}

CpuProfile detect_cpu_profile() {
  // A function-local static: concurrent first callers wait for the one detection.
  static const CpuProfile profile = detect_once();
  return profile;
}

}  // namespace tovra::metrics
