#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "platform/registry.hpp"
#include "support/registry_fixture.hpp"
#include "support/temp_env.hpp"

namespace tovra::platform {
namespace {

namespace fs = std::filesystem;
// The stand-in's own behaviour: its file, the format fixtures are written in.
class Registry : public RegistryTest {
 protected:
  fs::path store() const { return folders_.data_home() / "Tovra" / "registry.json"; }
};

TEST_F(Registry, OnlyAWriteCreatesTheStore) {
  EXPECT_EQ(open_error(HKCU, kRun), 0);
  EXPECT_FALSE(fs::exists(store())) << "reading writes nothing";
  create(HKCU, "Software\\Tovra");
  EXPECT_TRUE(fs::exists(store()));
}

// A hand-written file must read as expected.
TEST_F(Registry, ReadsAHandWrittenFile) {
  testing::write_file(store(), R"({
  "HKEY_LOCAL_MACHINE": {
    "subkeys": [
      {"name": "SOFTWARE", "subkeys": [
        {"name": "Uninstall", "subkeys": [
          {"name": "{App-1}", "values": [
            {"name": "DisplayName", "type": "REG_SZ", "data": "Some App"},
            {"name": "InstallLocation", "type": "REG_EXPAND_SZ", "data": "%ProgramFiles%\\App"},
            {"name": "EstimatedSize", "type": "REG_DWORD", "data": 2048},
            {"name": "Installed", "type": "REG_QWORD", "data": 133500000000000000},
            {"name": "Parts", "type": "REG_MULTI_SZ", "data": ["a", "b"]},
            {"name": "State", "type": "REG_BINARY", "data": "02000000AbCd"}
          ]}
        ]}
      ]}
    ]
  }
})");
  const auto key = RegistryKey::open(HKLM, "SOFTWARE\\Uninstall\\{app-1}");
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->get_value("DisplayName"), RegistryValue::of_string("Some App"));
  EXPECT_EQ(key->get_value("InstallLocation"),
            RegistryValue::of_expand_string("%ProgramFiles%\\App"));
  EXPECT_EQ(key->get_value("EstimatedSize"), RegistryValue::of_dword(2048));
  EXPECT_EQ(key->get_value("Installed"), RegistryValue::of_qword(133500000000000000ull));
  EXPECT_EQ(key->get_value("Parts"), RegistryValue::of_multi_string({"a", "b"}));
  EXPECT_EQ(key->get_value("State"), RegistryValue::of_binary({2, 0, 0, 0, 0xab, 0xcd}));
  EXPECT_EQ(open_error(HKCU, ""), 0) << "a hive missing from the file is empty";
}

// Keys nested far deeper than any registry allows.
std::string deeply_nested_keys(std::size_t depth) {
  std::string text = R"({"HKEY_CURRENT_USER": )";
  for (std::size_t i = 0; i < depth; ++i) text += R"({"name": "k", "subkeys": [)";
  text += R"({"name": "leaf"})";
  for (std::size_t i = 0; i < depth; ++i) text += "]}";
  return text + "}";
}

TEST_F(Registry, AKeyMarkedUnreadableCannotBeOpenedButIsListed) {
  testing::write_file(store(), R"({"HKEY_LOCAL_MACHINE": {"subkeys": [
    {"name": "Uninstall", "subkeys": [
      {"name": "Locked", "unreadable": true, "subkeys": [{"name": "Below"}]},
      {"name": "Open", "values": [{"name": "Size", "type": "REG_DWORD_BIG_ENDIAN", "data": 7}]}
    ]}]}})");
  EXPECT_EQ(open_error(HKLM, "Uninstall\\Locked"), kErrorAccessDenied);
  EXPECT_EQ(open_error(HKLM, "Uninstall\\locked\\Below"), kErrorAccessDenied);
  EXPECT_EQ(RegistryKey::create(HKLM, "Uninstall\\Locked\\New").error().code, kErrorAccessDenied);
  EXPECT_EQ(RegistryKey::open(HKLM, "Uninstall")->subkey_names(),
            (std::vector<std::string>{"Locked", "Open"}));
  EXPECT_EQ(RegistryKey::open(HKLM, "Uninstall\\Open")->get_value("Size"),
            RegistryValue::of_dword_big_endian(7));

  // A change elsewhere in the store keeps the marker.
  create(HKLM, "Uninstall\\Other");
  EXPECT_EQ(open_error(HKLM, "Uninstall\\Locked"), kErrorAccessDenied);
}

// Reads share a parsed copy of the file; a file rewritten by anyone is read afresh, also when it
// keeps its size and inode, and also when it was last changed long ago.
TEST_F(Registry, ReadsSeeTheFileAsItIsNow) {
  const auto key = create(HKCU, "Software\\Tovra");
  ASSERT_TRUE(key.set_value("v", RegistryValue::of_dword(1)));
  const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(store(), an_hour_ago);
  EXPECT_EQ(key.get_value("v"), RegistryValue::of_dword(1));
  EXPECT_EQ(key.get_value("v"), RegistryValue::of_dword(1));
  for (std::uint32_t n : {2u, 3u}) {
    auto text = testing::read_file(store());
    text.replace(text.find("\"data\": " + std::to_string(n - 1)), 9,
                 "\"data\": " + std::to_string(n));
    testing::write_file(store(), text);  // in place, same length
    fs::last_write_time(store(), an_hour_ago + std::chrono::seconds(n));
    EXPECT_EQ(key.get_value("v"), RegistryValue::of_dword(n));
  }
  testing::write_file(store(), testing::read_file(store()));  // unchanged, just now
  EXPECT_EQ(key.get_value("v"), RegistryValue::of_dword(3));
}

TEST_F(Registry, AChosenFileStandsInForTheStore) {
  const auto chosen = temp_.path() / "recorded.json";
  testing::write_file(chosen, R"({"HKEY_CURRENT_USER": {"subkeys": [{"name": "Recorded"}]}})");
  testing::ScopedEnv env;
  env.set("TOVRA_REGISTRY_FILE", chosen.string());
  EXPECT_EQ(open_error(HKCU, "Recorded"), 0);
  create(HKCU, "Recorded\\Child");
  EXPECT_NE(testing::read_file(chosen).find("Child"), std::string::npos);
  EXPECT_FALSE(fs::exists(store()));
}

class RegistryBadFile : public Registry, public ::testing::WithParamInterface<std::string> {};

TEST_P(RegistryBadFile, IsMovedAsideNotOverwritten) {
  const std::string bad = GetParam();
  testing::write_file(store(), bad);

  EXPECT_EQ(open_error(HKCU, "Software"), kErrorFileNotFound) << "reads see an empty registry";
  EXPECT_EQ(testing::read_file(store()), bad) << "reading changes nothing";
  const auto key = create(HKCU, "Software\\Tovra");
  ASSERT_TRUE(key.set_value("v", RegistryValue::of_dword(1)));

  std::vector<fs::path> aside;
  for (const auto& entry : fs::directory_iterator(store().parent_path())) {
    if (std::regex_match(entry.path().filename().string(),
                         std::regex(R"(registry\.json\.bad-\d+(-\d+)?)"))) {
      aside.push_back(entry.path());
    }
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(testing::read_file(aside.front()), bad);
  EXPECT_EQ(RegistryKey::open(HKCU, "Software\\Tovra")->get_value("v"), RegistryValue::of_dword(1));
}

INSTANTIATE_TEST_SUITE_P(
    Contents, RegistryBadFile,
    ::testing::Values(
        "{not json", "", "[]",
        R"({"HKEY_CURRENT_USER": {"values": [{"name": "x", "type": "REG_DWORD", "data": -1}]}})",
        R"({"HKEY_CURRENT_USER": {"values": [{"name": "x", "type": "REG_DWORD", "data": 4294967296}]}})",
        R"({"HKEY_CURRENT_USER": {"values": [{"name": "x", "type": "REG_NONE", "data": ""}]}})",
        R"({"HKEY_CURRENT_USER": {"values": [{"name": "x", "type": "REG_BINARY", "data": "abc"}]}})",
        R"({"HKEY_CURRENT_USER": {"subkeys": [{"name": "Dup"}, {"name": "DUP"}]}})",
        R"({"HKEY_CURRENT_USER": {"subkeys": [{"values": []}]}})", deeply_nested_keys(200000),
        R"({"HKEY_CURRENT_USER": {"subkeys": [{"name": "k", "unreadable": "yes"}]}})"));

// Writers in several processes, each with several threads, all at once: none may lose another's.
TEST_F(Registry, ConcurrentWritersLoseNothing) {
  constexpr int kProcesses = 3;
  constexpr int kThreads = 3;
  constexpr int kValues = 10;
  create(HKCU, "Software\\Tovra\\Shared");

  auto write_values = [](const std::string& prefix) {
    bool ok = true;
    std::vector<std::jthread> threads;
    std::vector<char> results(kThreads, 1);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        const auto key = RegistryKey::open(HKCU, "Software\\Tovra\\Shared", RegistryAccess::Write);
        for (int i = 0; i < kValues; ++i) {
          const auto name = prefix + "-" + std::to_string(t) + "-" + std::to_string(i);
          if (!key ||
              !key->set_value(name, RegistryValue::of_dword(static_cast<std::uint32_t>(i)))) {
            results[t] = 0;
          }
        }
      });
    }
    threads.clear();
    for (char r : results) ok = ok && r;
    return ok;
  };

  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(write_values("p" + std::to_string(p)) ? 0 : 1);
    children.push_back(pid);
  }
  EXPECT_TRUE(write_values("parent"));
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const auto values = RegistryKey::open(HKCU, "Software\\Tovra\\Shared")->values();
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(values->size(), static_cast<std::size_t>((kProcesses + 1) * kThreads * kValues));
  EXPECT_TRUE(nlohmann::json::accept(testing::read_file(store())));
}

}  // namespace
}  // namespace tovra::platform
