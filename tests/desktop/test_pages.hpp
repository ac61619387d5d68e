#pragma once
// The desktop tests' own pages (tests/desktop/pages), compressed into the test program the way the
// real pages are compressed into the host.
#include "framework/application.hpp"

namespace tovra::desktop_test {

framework::EmbeddedAssets test_pages();

}  // namespace tovra::desktop_test
