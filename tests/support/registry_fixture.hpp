#pragma once
// A registry of the test's own (its isolated folders, or the sandbox on Windows) and the two
// calls every registry test makes.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/registry.hpp"
#include "support/temp_env.hpp"

namespace tovra::platform {

inline constexpr auto HKCU = RegistryHive::CurrentUser;
inline constexpr auto HKLM = RegistryHive::LocalMachine;
inline constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class RegistryTest : public ::testing::Test {
 protected:
  RegistryKey create(RegistryHive hive, std::string_view path) {
    auto key = RegistryKey::create(hive, path);
    EXPECT_TRUE(key.has_value()) << (key ? "" : key.error().message);
    return *key;
  }

  // 0 when the key opens, else the error code.
  long open_error(RegistryHive hive, std::string_view path) {
    const auto key = RegistryKey::open(hive, path);
    return key ? 0 : key.error().code;
  }

  testing::TempDir temp_;
  testing::IsolatedFolders folders_{temp_.path()};
};

}  // namespace tovra::platform
