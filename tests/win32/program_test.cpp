// The program itself, started as the autostart entry starts it: it waits in the notification
// area, its menu opens the main window, a second start brings that window back, and "Quit" ends
// it. Without a webview runtime (as under wine) the real loader beside the program finds none, and
// the main window says so, with the loader's own error, instead of showing its page. Screenshots of
// each step go to the build folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "framework/win32/webview2_loader.hpp"
#include "win32/win32_driver.hpp"

namespace {

using namespace std::chrono_literals;
namespace drv = tovra::testing::win32;

std::filesystem::path build_folder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
}

// A child process of this test, ended at the latest when the object goes. Its standard error
// goes to `error_log` when one is given.
class Program {
 public:
  Program(const std::filesystem::path& exe, const std::wstring& arguments,
          const std::filesystem::path& folder, const std::filesystem::path& error_log = {}) {
    std::wstring line = L"\"" + exe.wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    HANDLE log = INVALID_HANDLE_VALUE;
    if (!error_log.empty()) {
      SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
      log = CreateFileW(error_log.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
      startup.hStdOutput = log;
      startup.hStdError = log;
    }
    if (CreateProcessW(exe.wstring().c_str(), line.data(), nullptr, nullptr,
                       log != INVALID_HANDLE_VALUE, 0, nullptr, folder.wstring().c_str(), &startup,
                       &info_)) {
      CloseHandle(info_.hThread);
      running_ = true;
    }
    if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
  }
  ~Program() {
    if (!running_) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(info_.hProcess, 99);
      WaitForSingleObject(info_.hProcess, 5000);
    }
    CloseHandle(info_.hProcess);
  }
  bool started() const { return running_; }
  // The exit code once the program ended within `limit`.
  std::optional<DWORD> wait_exit(std::chrono::milliseconds limit) const {
    if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
      return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION info_{};
  bool running_ = false;
};

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

HWND visible_of_class(const wchar_t* class_name) {
  for (HWND w : drv::windows_of_class(class_name))
    if (IsWindowVisible(w)) return w;
  return nullptr;
}

HWND main_window() {
  return FindWindowW(L"TovraWindow", L"Tovra Carbolux");
}

void screenshot(const char* name) {
  drv::save_png(drv::capture_screen(), build_folder() / name);
}

// Opens the icon's menu with the right button and picks the item `downs` steps down.
void choose_from_tray_menu(HWND tray, int downs) {
  drv::click_first_icon(tray, true);
  ASSERT_TRUE(wait_for([] { return visible_of_class(drv::kMenuWindowClass) != nullptr; }, 10s))
      << "the tray menu did not open";
  std::this_thread::sleep_for(300ms);
  for (int i = 0; i < downs; ++i) {
    drv::press_key(VK_DOWN);
    std::this_thread::sleep_for(100ms);
  }
  drv::press_key(VK_RETURN);
}

TEST(Win32Program, HiddenStartLivesInTheTrayUntilQuit) {
  const std::filesystem::path exe = build_folder() / "tovra.exe";
  ASSERT_TRUE(std::filesystem::exists(exe));
  ASSERT_TRUE(std::filesystem::exists(build_folder() / "WebView2Loader.dll"))
      << "the program is tried with the real loader beside it";
  ASSERT_EQ(visible_of_class(drv::kTrayWindowClass), nullptr) << "another icon is in the tray";
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("tovra-program-test-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(folder);

  const std::filesystem::path error_log = folder / "tovra-stderr.log";
  Program program(exe, L"--hidden", folder, error_log);
  ASSERT_TRUE(program.started());
  HWND tray = nullptr;
  std::optional<DWORD> ended;
  ASSERT_TRUE(wait_for(
      [&] {
        ended = program.wait_exit(0ms);
        return ended || (tray = visible_of_class(drv::kTrayWindowClass)) != nullptr;
      },
      60s))
      << "no tray icon";
  ASSERT_FALSE(ended) << "the program ended with code " << *ended << " before showing its icon";
  ASSERT_NE(main_window(), nullptr);
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(IsWindowVisible(main_window())) << "a hidden start shows no window";
  screenshot("tovra-hidden-tray.png");

  // The menu's first item opens the main window.
  drv::click_first_icon(tray, true);
  ASSERT_TRUE(wait_for([] { return visible_of_class(drv::kMenuWindowClass) != nullptr; }, 10s));
  std::this_thread::sleep_for(300ms);
  screenshot("tovra-tray-menu.png");
  drv::press_key(VK_DOWN);
  std::this_thread::sleep_for(100ms);
  drv::press_key(VK_RETURN);
  ASSERT_TRUE(wait_for([] { return IsWindowVisible(main_window()) != FALSE; }, 10s))
      << "\"Open Tovra\" did not show the main window";
  std::this_thread::sleep_for(500ms);
  screenshot("tovra-main-window.png");

  // Closing hides; a second start brings the window back and ends.
  PostMessageW(main_window(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(wait_for([] { return !IsWindowVisible(main_window()); }, 10s));
  ASSERT_NE(main_window(), nullptr) << "closing hides the window, it does not destroy it";
  {
    Program second(exe, L"", folder);
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait_exit(30s), std::optional<DWORD>(0));
  }
  EXPECT_TRUE(wait_for([] { return IsWindowVisible(main_window()) != FALSE; }, 10s))
      << "the second start did not bring the main window forward";

  // "Quit" is the second item; the program ends and takes its icon along.
  choose_from_tray_menu(tray, 2);
  EXPECT_EQ(program.wait_exit(30s), std::optional<DWORD>(0));
  EXPECT_TRUE(wait_for([] { return visible_of_class(drv::kTrayWindowClass) == nullptr; }, 10s))
      << "the icon stayed in the tray";
  EXPECT_EQ(main_window(), nullptr) << "the main window outlived the program";
  std::stringstream logged;
  logged << std::ifstream(error_log).rdbuf();
  EXPECT_NE(logged.str().find(tovra::framework::win32::webview2::kRuntimeMissing),
            std::string::npos)
      << "the log does not say that the webview runtime is missing:\n"
      << logged.str();
  // Said by the loader itself (no runtime found), not for want of a loader.
  EXPECT_NE(logged.str().find("(error 0x80070002: "), std::string::npos) << logged.str();
  EXPECT_EQ(logged.str().find("could not be loaded"), std::string::npos) << logged.str();
  // The desktop repaints where the window was in its own time.
  std::this_thread::sleep_for(1s);
  screenshot("tovra-after-quit.png");
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
