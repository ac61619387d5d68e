// The system's registry as other programs see what we write, and what they write as we read it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/registry.hpp"
#include "support/registry_sandbox.hpp"

namespace tovra::platform {
namespace {

// Must name the same key as the "Software\\Tovra\\Raw" passed to RegistryKey, since one side
// writes what the other reads.
constexpr const wchar_t* kKey = L"Software\\Tovra\\Raw";

// A value as the system holds it: its type code and its undecoded bytes.
struct Raw {
  DWORD type = 0;
  std::vector<std::uint8_t> data;
};

// Reads past RegistryKey with the system's own calls. The first query asks only for the size and
// the second fetches the data into a buffer of that size. The checks are EXPECT because ASSERT
// cannot be used in a function that returns a value.
Raw query(const wchar_t* name) {
  Raw raw;
  HKEY key = nullptr;
  EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(::RegQueryValueExW(key, name, nullptr, &raw.type, nullptr, &size), ERROR_SUCCESS);
  raw.data.resize(size);
  EXPECT_EQ(::RegQueryValueExW(key, name, nullptr, &raw.type, raw.data.data(), &size),
            ERROR_SUCCESS);
  raw.data.resize(size);
  ::RegCloseKey(key);
  return raw;
}

// A wchar_t takes 2 bytes on Windows. No terminator is added, so a caller that wants one includes
// it in the view.
std::vector<std::uint8_t> wide_bytes(std::wstring_view text) {
  std::vector<std::uint8_t> bytes(text.size() * 2);
  std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

TEST(RegistryOnWindows, WritesTheDataOtherProgramsExpect) {
  testing::RegistrySandbox sandbox;
  const auto key = RegistryKey::create(RegistryHive::CurrentUser, "Software\\Tovra\\Raw");
  ASSERT_TRUE(key.has_value());
  ASSERT_TRUE(key->set_value("Sz", RegistryValue::of_string("caf\u00e9")));
  ASSERT_TRUE(key->set_value("Multi", RegistryValue::of_multi_string({"a", "", "b"})));
  ASSERT_TRUE(key->set_value("Big", RegistryValue::of_dword_big_endian(0x01020304u)));
  ASSERT_TRUE(key->set_value("Dword", RegistryValue::of_dword(0x01020304u)));
  ASSERT_TRUE(key->set_value("Qword", RegistryValue::of_qword(0x0102030405060708ull)));

  const auto sz = query(L"Sz");
  EXPECT_EQ(sz.type, static_cast<DWORD>(REG_SZ));
  // The explicit length of 5 takes in four letters and the terminating zero, which must be stored
  // with the string.
  EXPECT_EQ(sz.data, wide_bytes(std::wstring_view(L"caf\u00e9\0", 5)));
  const auto multi = query(L"Multi");
  EXPECT_EQ(multi.type, static_cast<DWORD>(REG_MULTI_SZ));
  // Six units: "a" and its zero, the lone zero of the empty string, "b" and its zero, then the
  // zero that closes the list.
  EXPECT_EQ(multi.data, wide_bytes(std::wstring_view(L"a\0\0b\0\0", 6)));
  // The same number is stored highest byte first here and lowest byte first in the plain DWORD
  // below.
  EXPECT_EQ(query(L"Big").data, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(query(L"Dword").data, (std::vector<std::uint8_t>{4, 3, 2, 1}));
  EXPECT_EQ(query(L"Qword").data, (std::vector<std::uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(RegistryOnWindows, ReadsWhatOtherProgramsWrote) {
  testing::RegistrySandbox sandbox;
  HKEY raw = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw,
                              nullptr),
            ERROR_SUCCESS);
  // Writes the bytes exactly as given, so values can lack the terminators or the length their type
  // calls for.
  auto set = [&](const wchar_t* name, DWORD type, const std::vector<std::uint8_t>& data) {
    ASSERT_EQ(::RegSetValueExW(raw, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  };
  set(L"NoZero", REG_SZ, wide_bytes(L"text"));
  set(L"MultiNoEnd", REG_MULTI_SZ, wide_bytes(std::wstring_view(L"x\0y", 3)));
  set(L"None", REG_NONE, {1, 2});
  set(L"ShortDword", REG_DWORD, {5});
  ::RegCloseKey(raw);

  const auto key = RegistryKey::open(RegistryHive::CurrentUser, "Software\\Tovra\\Raw");
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->get_value("NoZero"), RegistryValue::of_string("text"));
  // Neither the last string nor the list is terminated, yet "y" must not be lost.
  EXPECT_EQ(key->get_value("MultiNoEnd"), RegistryValue::of_multi_string({"x", "y"}));
  EXPECT_EQ(key->get_value("None"), RegistryValue::of_binary({1, 2}));
  // The single stored byte is read as the lowest one and the absent ones count as zero, giving 5.
  EXPECT_EQ(key->get_value("ShortDword"), RegistryValue::of_dword(5));
}

TEST(RegistrySandbox, KeepsTheRealHivesUntouched) {
  {
    testing::RegistrySandbox sandbox;
    const auto key = RegistryKey::create(RegistryHive::CurrentUser, "Software\\TovraSandboxProbe");
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(RegistryKey::create(RegistryHive::LocalMachine, "Software\\TovraSandboxProbe"));
    {
      testing::RegistrySandbox nested;
      // The inner sandbox sees a key made before it existed, so it does not start from an empty
      // registry.
      EXPECT_TRUE(RegistryKey::open(RegistryHive::CurrentUser, "Software\\TovraSandboxProbe"));
    }
    // The end of the inner sandbox must not tear down the outer one's keys.
    EXPECT_TRUE(RegistryKey::open(RegistryHive::CurrentUser, "Software\\TovraSandboxProbe"))
        << "a nested sandbox shares the outer one";
  }
  // With the outer sandbox gone, the real hives are visible again and must not contain the probe.
  EXPECT_EQ(
      RegistryKey::open(RegistryHive::CurrentUser, "Software\\TovraSandboxProbe").error().code,
      kErrorFileNotFound);
  EXPECT_EQ(
      RegistryKey::open(RegistryHive::LocalMachine, "Software\\TovraSandboxProbe").error().code,
      kErrorFileNotFound);
  // Other test programs may have sandboxes of their own there at the same time.
  const auto own = std::to_string(::GetCurrentProcessId()) + "-";
  const auto left = RegistryKey::open(RegistryHive::CurrentUser, "Software\\TovraTestSandbox");
  ASSERT_TRUE(left);
  const auto names = left->subkey_names();
  ASSERT_TRUE(names);
  // Own keys are recognised by process id and dash; the dash keeps id 12 from matching a key of
  // process 123.
  EXPECT_FALSE(std::ranges::any_of(*names, [&](const std::string& name) {
    return name.starts_with(own);
  })) << "the sandbox's own key is removed";
}

}  // namespace
}  // namespace tovra::platform
