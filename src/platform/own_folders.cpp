/*
 * Builds the list of the program's own folders from the roaming and local data folders and the
 * service's variable. A moved service folder is added beside the default one, so both are listed.
 */
#include "platform/own_folders.hpp"

#include "core/environment.hpp"
#include "platform/known_folders.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::platform {

std::vector<std::filesystem::path> own_data_folders() {
  namespace fs = std::filesystem;
  std::vector<fs::path> out;
  if (const auto roaming = roaming_app_data_folder()) {
    out.push_back(*roaming / kOwnFolderName);
    out.push_back(*roaming / kOwnDataFolderName);
  }
  if (const auto local = local_app_data_folder()) {
    out.push_back(*local / kOwnFolderName);
    out.push_back(*local / kAppIdentifier);
    // Turns the slash inside the constant into the system's own separator.
    out.push_back(*local / fs::path(kServiceDataFolder).make_preferred());
  }
  // The service and the program read the same variable, so both agree on a moved folder.
  if (const auto moved = core::environment_variable("TOVRA_SERVICE_DATA_DIR");
      moved && !moved->empty()) {
    const fs::path folder = path_from_utf8(*moved);
    // A relative path would depend on the current directory, so it is left out.
    if (folder.is_absolute()) out.push_back(folder);
  }
  return out;
}

}  // namespace tovra::platform
