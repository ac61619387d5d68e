#pragma once
// Where the program keeps its own data. Every writer names its folder from here, and cleaning
// (the scans, the agent's walk, the removal commands) leaves everything inside these alone.
#include <filesystem>
#include <string_view>
#include <vector>

namespace tovra::platform {

// Under the roaming data folder: the agent record. Under the local one: the registry stand-in
// and the indirect-string table.
inline constexpr std::string_view kOwnFolderName = "Tovra";
// Under the roaming data folder: the daily snapshots and the startup-entry backups.
inline constexpr std::string_view kOwnDataFolderName = "tovra_data";
// The application's identifier; under the local data folder it names the web view's storage.
inline constexpr std::string_view kAppIdentifier = "com.tovra.carbolux";
// The local account service's default data folder under the local data folder (the service
// computes the same path itself); TOVRA_SERVICE_DATA_DIR moves it.
inline constexpr std::string_view kServiceDataFolder = "tovra/account-service";

// The folders above, each as the known folders give it; ones the system cannot place are left
// out. Nothing is created or resolved.
std::vector<std::filesystem::path> own_data_folders();

}  // namespace tovra::platform
