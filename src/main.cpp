// The host's process entry.
#include <cstdio>
#include <cstdlib>

#include "shell/startup.hpp"

int main(int argc, char** argv) {
  const int code = tovra::shell::run(argc, argv);
  // Background tasks run until the end; leave without tearing the runtime down under them.
  std::fflush(nullptr);
  std::_Exit(code);
}
