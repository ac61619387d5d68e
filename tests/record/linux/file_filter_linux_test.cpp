// The agent's default folders are the user's own as the desktop names them, as for the cleaning
// scans: localised names from user-dirs.dirs, and a folder the file turns off is left out.
#include <gtest/gtest.h>

#include "record/file_filter.hpp"
#include "support/temp_env.hpp"

namespace tovra::record {
namespace {

TEST(FileFilterLinux, DefaultFoldersFollowTheUsersDirsFile) {
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  testing::write_file(folders.config_home() / "user-dirs.dirs",
                      "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
                      "XDG_DESKTOP_DIR=\"$HOME/\"\n"  // turned off: names the home itself
                      "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  EXPECT_EQ(file_filter_default().folders,
            (std::vector<std::string>{(folders.home() / "Téléchargements").string(), "/srv/docs",
                                      folders.temp().string()}));
}

}  // namespace
}  // namespace tovra::record
