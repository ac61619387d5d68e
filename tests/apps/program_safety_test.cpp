#include "apps/program_safety.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovra::apps {
namespace {

constexpr auto kHklmRun = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr auto kHkuRun = "HKU\\S-1-5-21-1000\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr auto kHkcuRun = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

TEST(ClassifyEntrySafety, FirstTestThatHoldsDecides) {
  const struct {
    std::string name, display, command, location, safety;
  } cases[] = {
      // The system folder decides whatever the name.
      {"Zebra", "Zebra", "C:\\WINDOWS\\System32\\zebra.exe /x", "", "Mandatory"},
      {"x", "", "\"D:\\Windows\\SysWOW64\\x.exe\"", kHkuRun, "Mandatory"},
      {"Norton", "", "\"C:\\Program Files\\Windows Defender\\norton.exe\"", kHkuRun, "Mandatory"},
      {"x", "", "C:\\Program Files\\WindowsApps\\Pkg\\app.exe", "", "Mandatory"},
      // Names are substring tests over name, display name and executable name.
      {"FreelancerSync", "", "", "", "Mandatory"},  // "elan"
      {"mydwmhelper", "", "", "", "Mandatory"},
      {"Helper", "Realtek Audio Console", "", "", "Mandatory"},
      {"Helper", "", "C:\\Tools\\RtkAudUService64.exe", "", "Mandatory"},
      {"SecurityHealth", "", "%windir%\\system32\\SecurityHealthSystray.exe", kHkcuRun,
       "Mandatory"},
      {"HP Support Assistant Agent", "", "", "", "Mandatory"},
      // The executable named services, anywhere.
      {"Helper", "", "D:\\Tools\\SERVICES.EXE -run", kHkuRun, "Mandatory"},
      {"Helper", "", "services", "", "Mandatory"},
      {"Helper", "", "D:\\Tools\\services2.exe", kHkuRun, ""},
      // Machine-wide entries that start in the Windows folder.
      {"Tool", "", "%windir%\\tool.exe", kHklmRun, "Mandatory"},
      {"Tool", "", "%WinDir%\\tool.exe", kHkuRun, ""},
      {"Tool", "", "%windir%\\tool.exe", kHkcuRun, ""},
      {"Tool", "", "%SystemRoot%\\tool.exe /s", "hklm\\run", "Mandatory"},
      {"Tool", "", "\"C:\\Windows\\tool.exe\" /s", kHklmRun, "Mandatory"},
      {"Tool", "", "C:\\Windows\\tool.exe", "Common Startup", "Mandatory"},
      {"Tool", "", "C:\\Windows\\tool.exe", "common startup", ""},
      {"Tool", "", "C:\\Windows\\tool.exe", "Startup (all users) MACHINE", "Mandatory"},
      {"Tool", "", "D:\\Windows\\tool.exe", kHklmRun, ""},
      // A machine-wide entry outside the Windows folder goes on to the later tests.
      {"McAfee Agent", "", "C:\\Program Files\\McAfee\\agent.exe", kHklmRun, "Recommended"},
      // Security before cloud; cloud names in any of the three places.
      {"Avast OneDrive Guard", "", "", "", "Recommended"},
      {"Helper", "", "\"C:\\Program Files\\ESET\\egui.exe\"", "", ""},  // "egui": no vendor
      {"Helper", "", "\"C:\\Program Files\\x\\esetgui.exe\"", "", "Recommended"},
      {"DROPBOX", "", "", "", "Review"},
      {"Helper", "Google Drive", "", "", "Review"},
      {"Helper", "", "C:\\x\\BoxSync.exe", "", "Review"},
      {"OneDrive", "OneDrive", "\"C:\\Users\\a\\OneDrive.exe\" /background", kHkuRun, "Review"},
      // Nothing known.
      {"Spotify", "Spotify", "C:\\Users\\a\\Spotify.exe /minimized", kHkuRun, ""},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_entry_safety(c.name, c.display, c.command, c.location), c.safety)
        << c.name << " | " << c.display << " | " << c.command << " | " << c.location;
  }
}

}  // namespace
}  // namespace tovra::apps
