#include <gtest/gtest.h>

#include "shell/account_service_proof.hpp"
#include "support/temp_env.hpp"

namespace tovra::shell {
namespace {

// The folder the service itself chooses when it is not told one.
TEST(AccountServiceFolder, IsTheServicesOwnDefault) {
  testing::ScopedEnv env;
  env.unset("TOVRA_SERVICE_DATA_DIR").set("XDG_DATA_HOME", "/tmp/data home");
  EXPECT_EQ(account_service_data_folder(),
            std::filesystem::path("/tmp/data home/tovra/account-service"));
  env.set("TOVRA_SERVICE_DATA_DIR", "/tmp/chosen");
  EXPECT_EQ(account_service_data_folder(), std::filesystem::path("/tmp/chosen"));
}

}  // namespace
}  // namespace tovra::shell
