// tovra-cli: the headless harness. It calls the host's real command router with the headless
// desktop backend, for tests and diagnostics.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <string_view>

#include "apps/apps_audit.hpp"
#include "core/environment.hpp"
#include "files/recycle_bin.hpp"
#include "framework/dispatch.hpp"
#include "framework/headless/headless_app.hpp"
#include "platform/this_process.hpp"
#include "shell/command_router.hpp"

namespace {

using namespace tovra;

constexpr std::string_view kUsage =
    "usage: tovra-cli list\n"
    "       tovra-cli invoke NAME ['<json args>']   (events sent meanwhile go to stderr)\n"
    "       tovra-cli recycle-bin\n"
    "       tovra-cli installed-apps [REGISTRY_FILE]\n";

int usage() {
  std::cerr << kUsage;
  return 2;
}

struct Outcome {
  bool ok;
  std::string text;
};

class PromiseResponder final : public framework::Responder {
 public:
  void resolve(std::string json_text) override { promise_.set_value({true, std::move(json_text)}); }
  void reject(std::string error) override { promise_.set_value({false, std::move(error)}); }
  std::future<Outcome> future() { return promise_.get_future(); }

 private:
  std::promise<Outcome> promise_;
};

int list() {
  for (const auto& entry : shell::command_table()) {
    std::cout << entry.name << '\t' << shell::run_kind_name(entry.kind) << '\n';
  }
  return 0;
}

// The recycle-bin listing that the scans and the agent use, which no page command answers alone.
int recycle_bin() {
  std::cout << json::dump_compact(files::file_info_list_to_ordered(files::list_recycle_bin_items()))
            << '\n';
  return 0;
}

int invoke(const std::string& name, std::string_view args_text) {
  auto args = json::parse(args_text);
  if (!args) {
    std::cerr << "tovra-cli: arguments are not JSON: " << args.error() << '\n';
    return 2;
  }
  auto app = framework::HeadlessApp::create();
  app->on_event([](const framework::EmittedEvent& event) {
    std::fprintf(stderr, "event %s %s\n", event.event.c_str(), event.payload.c_str());
  });
  app->on_exit([](int code) {
    std::fflush(stdout);
    std::_Exit(code);
  });
  auto responder = std::make_shared<PromiseResponder>();
  auto answer = responder->future();
  framework::Call call{name, std::move(*args), "main", app, responder};
  framework::dispatch_call(std::move(call), shell::invoke_handler, nullptr);
  const Outcome outcome = answer.get();
  if (outcome.ok) {
    std::cout << outcome.text << '\n';
    return 0;
  }
  std::cout << "ERR " << json::dump_compact(json::Ordered(outcome.text)) << '\n';
  return shell::find_command(name) == nullptr ? 2 : 1;
}

// The installed-apps collector's list, read from the registry stand-in in use or from a recorded
// registry file.
int installed_apps(const char* registry_file) {
  if (registry_file) core::set_environment_variable("TOVRA_REGISTRY_FILE", registry_file);
  const auto apps = apps::collect_installed_apps();
  std::cout << json::dump_compact(apps::installed_app_list_json(apps)) << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // JSON arguments are UTF-8 whatever the system's code page.
  const auto args = platform::program_arguments(argc, argv);
  const auto count = args.size();
  const std::string_view verb = count > 0 ? std::string_view(args[0]) : "";
  if (verb == "list" && count == 1) return list();
  if (verb == "recycle-bin" && count == 1) return recycle_bin();
  if (verb == "installed-apps" && count <= 2)
    return installed_apps(count == 2 ? args[1].c_str() : nullptr);
  if (verb == "invoke" && (count == 2 || count == 3)) {
    const int code = invoke(args[1], count == 3 ? std::string_view(args[2]) : "{}");
    std::cout.flush();
    // Background tasks may still hold the runtime; leave without tearing it down under them.
    std::_Exit(code);
  }
  return usage();
}
