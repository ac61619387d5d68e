// This program's backend is the headless one until a desktop backend is compiled in.
#include "framework/application.hpp"
#include "framework/headless/headless_app.hpp"

namespace tovra::framework {

std::expected<std::unique_ptr<Application>, Error> build_application(Builder builder,
                                                                     AppContext context) {
  return std::make_unique<HeadlessApplication>(std::move(builder), std::move(context));
}

}  // namespace tovra::framework
