#include "shell/startup.hpp"

#include <chrono>
#include <cstdio>
#include <optional>

#include "framework/application.hpp"
#include "platform/this_process.hpp"
#include "record/agent_state_store.hpp"
#include "shell/app_context.hpp"
#include "shell/command_router.hpp"
#include "shell/env_file.hpp"
#include "shell/main_window.hpp"
#include "shell/setup.hpp"
#include "shell/start_hidden.hpp"
#include "shell/startup_args.hpp"
#include "shell/window_events.hpp"

namespace tovra::shell {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
constexpr int kContextFailedExitCode = 101;
// The samplers add to the record every few seconds; a write a minute keeps the disk quiet, and
// quitting writes what is left.
constexpr std::chrono::seconds kRecordDeferralWindow{60};

}  // namespace

int run(int argc, const char* const* argv) {
  set_start_hidden(parse_start_hidden(argc, argv));
  (void)platform::set_app_user_model_id(kAppIdentifier);
  load_env_file_from_working_folder();

  framework::Builder builder;
  builder.plugins = {"shell", "notification", "dialog"};
  builder.window_event_handler = on_window_event;
  builder.setup = [](const std::shared_ptr<framework::App>& app) {
    record::AgentStateStore::instance().set_deferral_window(kRecordDeferralWindow);
    return setup_tray_and_background(app);
  };
  builder.invoke = invoke_handler;
  // A second start brings the running program's window forward and ends; one from the autostart
  // entry (hidden) just ends.
  builder.single_instance.enabled = true;
  builder.single_instance.activate_running = !start_hidden();
  builder.single_instance.on_activate = [](framework::App& app) { (void)show_main_window(app); };

  std::optional<framework::AppContext> context;
  bool context_failed = false;
  const auto thread_ran =
      platform::run_on_thread_with_stack(kContextStackBytes, "tovra-context", [&] {
        try {
          context = generate_app_context();
        } catch (...) {
          context_failed = true;
        }
      });
  if (!thread_ran) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n",
                 thread_ran.error().c_str());
    return kContextFailedExitCode;
  }
  if (context_failed || !context) {
    std::fputs("the thread creating the generated context failed\n", stderr);
    return kContextFailedExitCode;
  }

  auto application = framework::build_application(std::move(builder), std::move(*context));
  if (!application) {
    std::fprintf(stderr, "error while building the application: %s\n", application.error().c_str());
    return 1;
  }
  return (*application)->run();
}

}  // namespace tovra::shell
