#pragma once
// The application context built at start-up: identity and the two windows, both created hidden.
#include "framework/application.hpp"

namespace tovra::shell {

inline constexpr std::string_view kAppIdentifier = "com.tovra.app.Tovra";

framework::AppContext generate_app_context();

}  // namespace tovra::shell
