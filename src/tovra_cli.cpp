// tovra-cli: the headless harness. It drives the host's code without a desktop, for tests and
// diagnostics.
#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view kUsage =
    "usage: tovra-cli list [--pending]\n"
    "       tovra-cli invoke NAME '<json args>'\n";

}  // namespace

int main(int argc, char**) {
  if (argc < 2) {
    std::fputs(kUsage.data(), stderr);
    return 2;
  }
  std::fputs(kUsage.data(), stderr);
  return 2;
}
