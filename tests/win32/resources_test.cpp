// The resources every program linking the Win32 desktop carries: icon, version and manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include "framework/win32/icons.hpp"
#include "platform/windows/wide_text.hpp"
#include "shell/app_context.hpp"
#include "shell/embedded_icons.hpp"

namespace {

namespace fw = tovra::framework;
using tovra::platform::windows::utf8_from_wide;

// A null module handle means the running executable, so the version test examines the resources
// linked into the test binary itself.
std::wstring own_path() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// Measures the icon through its bitmaps. GetIconInfo hands out copies the caller must delete, so
// both go here while the icon stays with the caller. An icon without a colour bitmap is measured
// by its mask, which stacks two masks: at 16 pixels it is 16 wide and 32 high, so only the width
// is dependable there. A failed query gives 0 by 0.
SIZE icon_size(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return {};
  BITMAP bitmap{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return SIZE{bitmap.bmWidth, bitmap.bmHeight};
}

TEST(Win32Resources, VersionMatchesTheApplication) {
  const std::wstring path = own_path();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource";
  std::string data(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));

  const std::string version = tovra::shell::generate_app_context().version;
  // VerQueryValueW returns pointers into `data`, so the buffer must stay alive and unresized while
  // `fixed` and the strings below are read.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  const std::string fixed_text = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                 std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                 std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                                 std::to_string(LOWORD(fixed->dwFileVersionLS));
  // The resource has four parts, so the application's version must supply the first three and the
  // fourth must be 0.
  EXPECT_EQ(fixed_text, version + ".0");
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

  const std::pair<const wchar_t*, std::string> texts[] = {
      {L"CompanyName", "Tovra"}, {L"FileDescription", "Tovra"}, {L"ProductName", "Tovra"},
      {L"FileVersion", version}, {L"ProductVersion", version},
  };
  for (const auto& [key, expected] : texts) {
    // The strings sit in a block named by language and code page in hex. A resource compiled with
    // another pair fails the lookup even if its texts are right.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
    wchar_t* value = nullptr;
    ASSERT_TRUE(
        VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
        << utf8_from_wide(key);
    EXPECT_EQ(utf8_from_wide(value), expected) << utf8_from_wide(key);
  }
}

TEST(Win32Resources, IconsAtTheSizesAskedFor) {
  const auto png = tovra::shell::tray_icon_png();
  for (const int size : {16, 32, 48}) {
    SCOPED_TRACE(size);
    // Both icons are made anew for each size and are destroyed here after measuring.
    HICON own = fw::win32::program_icon(size);
    ASSERT_NE(own, nullptr) << "no icon in the program's resources";
    EXPECT_EQ(icon_size(own).cx, size);
    DestroyIcon(own);
    HICON decoded = fw::win32::icon_from_png(png, size);
    ASSERT_NE(decoded, nullptr) << "the tray image does not decode";
    EXPECT_EQ(icon_size(decoded).cx, size);
    DestroyIcon(decoded);
  }
  // These bytes lack the PNG signature, and undecodable input must give a null icon.
  const std::uint8_t not_png[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(fw::win32::icon_from_png(not_png, 16), nullptr);
}

TEST(Win32Resources, ManifestAsksForTheVersion6CommonControls) {
  // The program's manifest puts the common controls' side-by-side assembly into the process's
  // activation context, which then redirects the library to it.
  ACTCTX_SECTION_KEYED_DATA data{};
  // The call checks this size, so it has to be set first. With flags of 0 no context handle is
  // returned in `data`, and nothing needs releasing afterwards.
  data.cbSize = sizeof(data);
  ASSERT_TRUE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                       L"comctl32.dll", &data))
      << "no redirection of the common controls: " << GetLastError();
}

}  // namespace
