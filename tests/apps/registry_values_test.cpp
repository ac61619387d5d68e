#include "apps/registry_values.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_env.hpp"

namespace tovra::apps {
namespace {

using platform::RegistryValue;

TEST(RegistryValues, TextsAndNumbersByTheirTypes) {
  testing::TempDir temp;
  testing::IsolatedFolders folders(temp.path());
  testing::ScopedEnv env;
  env.set("TOVRA_TEST_FOLDER", "/opt/app");
  const auto key = platform::RegistryKey::create(platform::RegistryHive::CurrentUser, "Entry");
  ASSERT_TRUE(key.has_value());
  const struct {
    std::string name;
    RegistryValue value;
    std::string text;
    std::optional<std::uint32_t> number;
  } cases[] = {
      {"Plain", RegistryValue::of_string("Acme  "), "Acme  ", std::nullopt},
      {"Nuls", RegistryValue::of_string(std::string("a\0b\0\0", 5)), std::string("a\0b", 3),
       std::nullopt},
      {"Expand", RegistryValue::of_expand_string("%TOVRA_TEST_FOLDER%\\bin"), "/opt/app\\bin",
       std::nullopt},
      {"Multi", RegistryValue::of_multi_string({"one", "", "three"}), "one\n\nthree", std::nullopt},
      {"MultiTrailing", RegistryValue::of_multi_string({"one", ""}), "one", std::nullopt},
      {"Dword", RegistryValue::of_dword(51200), "", 51200},
      {"BigEndian", RegistryValue::of_dword_big_endian(7), "", 7},
      {"Qword", RegistryValue::of_qword(7), "", std::nullopt},
      {"Binary", RegistryValue::of_binary({0, 2, 0, 0}), "", std::nullopt},
  };
  for (const auto& c : cases) ASSERT_TRUE(key->set_value(c.name, c.value).has_value()) << c.name;
  for (const auto& c : cases) {
    EXPECT_EQ(read_registry_text(*key, c.name), c.text) << c.name;
    EXPECT_EQ(read_registry_dword(*key, c.name), c.number) << c.name;
  }
  EXPECT_EQ(read_registry_text(*key, "Missing"), "");
  EXPECT_EQ(read_registry_dword(*key, "Missing"), std::nullopt);
}

}  // namespace
}  // namespace tovra::apps
