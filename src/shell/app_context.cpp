#include "shell/app_context.hpp"

namespace tovra::shell {

framework::AppContext generate_app_context() {
  framework::AppContext context;
  context.identifier = std::string(kAppIdentifier);
  context.product_name = "Tovra";
  context.version = "0.1.0";
  context.windows = {
      {"main", "index.html", "Tovra", 1200, 800, false},
      {"agent-popup", "popup.html", "Tovra Agent", 380, 240, false},
  };
  return context;
}

}  // namespace tovra::shell
