// What every registry backend answers alike: the file-backed one here, the system's registry on
// Windows (inside the test's own sandbox, see RegistrySandbox).
#include "platform/registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <limits>

#include "support/registry_fixture.hpp"
#include "support/registry_sandbox.hpp"

namespace tovra::platform {
namespace {

std::string upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

using RegistryContract = RegistryTest;

TEST_F(RegistryContract, AFreshRegistryHoldsTheStandardRunKeys) {
  EXPECT_EQ(open_error(HKCU, kRun), 0);
  EXPECT_EQ(open_error(HKLM, kRun), 0);
  EXPECT_EQ(open_error(HKCU, "Software\\Tovra"), kErrorFileNotFound);
}

TEST_F(RegistryContract, CreateMakesEveryMissingKeyAndOpenIgnoresCase) {
  const std::string deep = "Software\\Tovra\\StartupBackups\\Run";
  EXPECT_EQ(open_error(HKCU, deep), kErrorFileNotFound);
  create(HKCU, deep);

  EXPECT_EQ(open_error(HKCU, deep), 0);
  EXPECT_EQ(open_error(HKCU, "SOFTWARE\\tovra\\STARTUPbackups\\rUN"), 0);
  EXPECT_EQ(open_error(HKCU, "Software\\Microsoft"), 0);
  EXPECT_EQ(open_error(HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"),
            kErrorFileNotFound);
  EXPECT_EQ(open_error(HKLM, deep), kErrorFileNotFound) << "hives are separate";
  // The names keep the case they were created with, even when later opened otherwise.
  create(HKCU, "SOFTWARE\\MICROSOFT\\Other");
  const auto names = RegistryKey::open(HKCU, "software")->subkey_names();
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, (std::vector<std::string>{"Microsoft", "Tovra"}));
}

TEST_F(RegistryContract, TypedValuesRoundTrip) {
  const std::vector<RegistryNamedValue> values{
      {"", RegistryValue::of_string("default value")},
      {"Tovra", RegistryValue::of_string("\"/opt/tovra/Tovra.exe\" --hidden")},
      {"Unicode", RegistryValue::of_string("caf\u00e9 \u2603 line\nbreak \"q\" \\ \t")},
      {"Empty", RegistryValue::of_string("")},
      {"Zeros", RegistryValue::of_string(std::string("a\0b\0\0", 5))},
      {"Path", RegistryValue::of_expand_string("%USERPROFILE%\\AppData")},
      {"List", RegistryValue::of_multi_string({"one", "", "dr\u00e9i"})},
      {"NoItems", RegistryValue::of_multi_string({})},
      {"Zero", RegistryValue::of_dword(0)},
      {"MaxDword", RegistryValue::of_dword(0xFFFFFFFFu)},
      {"BigEndian", RegistryValue::of_dword_big_endian(0x01020304u)},
      {"MaxQword", RegistryValue::of_qword(std::numeric_limits<std::uint64_t>::max())},
      {"Bytes", RegistryValue::of_binary({0x00, 0x02, 0x7f, 0x80, 0xff})},
      {"NoBytes", RegistryValue::of_binary({})},
  };
  const auto key = create(HKCU, "Software\\Tovra\\Types");
  for (const auto& [name, value] : values) ASSERT_TRUE(key.set_value(name, value)) << name;

  const auto reopened = RegistryKey::open(HKCU, "software\\tovra\\types");
  ASSERT_TRUE(reopened.has_value());
  for (const auto& [name, value] : values) {
    const auto read = reopened->get_value(name);
    ASSERT_TRUE(read.has_value()) << name;
    EXPECT_EQ(*read, value) << name;
  }
  const auto listed = reopened->values();
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), values.size());
  auto in_order = values;
  // Windows lists a key's values in creation order; wine lists them by name.
  if (testing::running_under_wine()) {
    std::ranges::sort(in_order, {}, [](const RegistryNamedValue& v) { return upper(v.name); });
  }
  for (std::size_t i = 0; i < in_order.size(); ++i) {
    EXPECT_EQ((*listed)[i].name, in_order[i].name) << "values keep their creation order";
    EXPECT_EQ((*listed)[i].value, in_order[i].value);
  }
}

TEST_F(RegistryContract, ValueNamesIgnoreCaseAndKeepTheFirstSpelling) {
  const auto key = create(HKCU, kRun);
  ASSERT_TRUE(key.set_value("Tovra", RegistryValue::of_string("old")));
  ASSERT_TRUE(key.set_value("TOVRA", RegistryValue::of_dword(7)));

  EXPECT_EQ(key.get_value("tovra"), RegistryValue::of_dword(7));
  const auto listed = key.values();
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().name, "Tovra");

  EXPECT_EQ(key.get_value("Missing").error().code, kErrorFileNotFound);
  ASSERT_TRUE(key.delete_value("tOvRa"));
  EXPECT_EQ(key.get_value("Tovra").error().code, kErrorFileNotFound);
  EXPECT_EQ(key.delete_value("Tovra").error().code, kErrorFileNotFound);
}

TEST_F(RegistryContract, SubkeysEnumerateInNameOrder) {
  for (const char* name : {"b", "C", "a", "B2"}) create(HKLM, std::string("Uninstall\\") + name);
  const auto names = RegistryKey::open(HKLM, "Uninstall")->subkey_names();
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, (std::vector<std::string>{"a", "b", "B2", "C"}));
}

TEST_F(RegistryContract, DeletingKeys) {
  const auto root = create(HKCU, "Software\\Tovra");
  create(HKCU, "Software\\Tovra\\StartupBackups\\One");
  const auto one =
      *RegistryKey::open(HKCU, "Software\\Tovra\\StartupBackups\\One", RegistryAccess::ReadWrite);
  ASSERT_TRUE(one.set_value("Command", RegistryValue::of_string("x")));

  EXPECT_EQ(root.delete_subkey("StartupBackups").error().code, kErrorAccessDenied)
      << "a key with subkeys is not deleted by delete_subkey";
  EXPECT_EQ(root.delete_subkey("Nothing").error().code, kErrorFileNotFound);
  ASSERT_TRUE(root.delete_subkey("startupbackups\\one"));
  EXPECT_EQ(one.get_value("Command").error().code, kErrorKeyDeleted);
  EXPECT_EQ(open_error(HKCU, "Software\\Tovra\\StartupBackups"), 0);

  create(HKCU, "Software\\Tovra\\StartupBackups\\Two\\Deeper");
  ASSERT_TRUE(root.delete_tree("StartupBackups"));
  EXPECT_EQ(open_error(HKCU, "Software\\Tovra\\StartupBackups"), kErrorFileNotFound);
  EXPECT_EQ(root.delete_tree("StartupBackups").error().code, kErrorFileNotFound);

  // An empty path empties the key but keeps it.
  create(HKCU, "Software\\Tovra\\Child");
  ASSERT_TRUE(root.set_value("Kept?", RegistryValue::of_dword(1)));
  ASSERT_TRUE(root.delete_tree(""));
  EXPECT_EQ(open_error(HKCU, "Software\\Tovra"), 0);
  EXPECT_TRUE(root.subkey_names()->empty());
  EXPECT_TRUE(root.values()->empty());
}

TEST_F(RegistryContract, AccessFollowsHowTheKeyWasOpened) {
  create(HKCU, kRun);
  const auto reader = *RegistryKey::open(HKCU, kRun, RegistryAccess::Read);
  const auto writer = *RegistryKey::open(HKCU, kRun, RegistryAccess::Write);

  EXPECT_EQ(reader.set_value("Tovra", RegistryValue::of_string("x")).error().code,
            kErrorAccessDenied);
  EXPECT_EQ(reader.delete_tree("").error().code, kErrorAccessDenied);
  ASSERT_TRUE(writer.set_value("Tovra", RegistryValue::of_string("x")));
  EXPECT_EQ(writer.get_value("Tovra").error().code, kErrorAccessDenied);
  EXPECT_EQ(reader.get_value("Tovra"), RegistryValue::of_string("x"));
}

TEST_F(RegistryContract, RefusesMalformedPathsAndText) {
  for (const char* path : {"a\\\\b", "\\a", "a\\", "bad\xff"}) {
    EXPECT_EQ(RegistryKey::create(HKCU, path).error().code, kErrorInvalidParameter) << path;
    EXPECT_EQ(open_error(HKCU, path), kErrorInvalidParameter) << path;
  }
  const auto key = create(HKCU, "Software");
  EXPECT_EQ(key.set_value("v", RegistryValue::of_string("bad\xc3")).error().code,
            kErrorInvalidParameter);
  EXPECT_EQ(key.set_value("v", RegistryValue::of_multi_string({"ok", "\xe9t\xe9"})).error().code,
            kErrorInvalidParameter);
  EXPECT_EQ(key.set_value("bad\xff", RegistryValue::of_dword(1)).error().code,
            kErrorInvalidParameter);
  EXPECT_TRUE(key.values()->empty());
}

}  // namespace
}  // namespace tovra::platform
