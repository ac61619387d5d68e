// The host's command interface: every name a page may call, how it runs and what answers it.
#include <array>

#include "agent/agent_commands.hpp"
#include "agent/agent_daily_summary.hpp"
#include "agent/agent_popup.hpp"
#include "agent/agent_smart_alerts.hpp"
#include "agent/scan/agent_scan.hpp"
#include "apps/apps_runtime.hpp"
#include "apps/processes.hpp"
#include "apps/startup_list.hpp"
#include "apps/startup_toggle.hpp"
#include "apps/uninstall.hpp"
#include "core/log.hpp"
#include "core/path_text.hpp"
#include "device/battery.hpp"
#include "device/device_health.hpp"
#include "device/sleep_stats.hpp"
#include "device/snapshot_writer.hpp"
#include "device/system_actions.hpp"
#include "device/uptime_backfill.hpp"
#include "device/weekly_snapshots.hpp"
#include "files/category_scan.hpp"
#include "files/file_removal.hpp"
#include "files/scan_folders.hpp"
#include "files/storage_breakdown.hpp"
#include "metrics/cpu_energy.hpp"
#include "metrics/cpu_history.hpp"
#include "metrics/deep_energy.hpp"
#include "metrics/gpu_energy.hpp"
#include "metrics/health_score.hpp"
#include "metrics/live_metrics.hpp"
#include "metrics/network_activity.hpp"
#include "metrics/system_info.hpp"
#include "record/agent_state_store.hpp"
#include "shell/account_service_proof.hpp"
#include "shell/command_args.hpp"
#include "shell/command_router.hpp"
#include "shell/main_window.hpp"
#include "shell/quitting.hpp"
#include "shell/setup.hpp"
#include "shell/start_hidden.hpp"
#include "shell/support_email.hpp"

namespace tovra::shell {
namespace {

using framework::Call;
using framework::Task;

// For bodies that succeed without a value: the page gets JSON null, or a rejection carrying the
// error text.
Answer null_or_error(const std::expected<void, std::string>& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return json::Ordered(nullptr);
}

// Answers a body's value, or its error text. A JSON text goes to the page as a string value,
// which the page parses itself.
template <typename T>
Answer text_or_error(const std::expected<T, std::string>& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return json::Ordered(*outcome);
}

// ---- Application shell ----

Answer show_window(const Call& call) {
  return null_or_error(show_main_window(*call.app));
}

Answer is_autostart(const Call&) {
  return json::Ordered(start_hidden());
}

Task<Answer> enable_autostart(Call) {
  // Answers null whatever the registry said.
  auto job = []() -> Answer {
    (void)set_autostart_entry();
    return json::Ordered(nullptr);
  };
  co_return co_await pool_job(job);
}

// The job returns null only because a pool job must yield an Answer. The table marks this command
// as unanswered, so the router drops whatever comes back.
Task<Answer> quit_app(Call call) {
  log::app_info("quit_app invoked \u2014 saving snapshot before exit");
  // The job captures just the application handle, copied out of the call, since nothing else in
  // the call is needed to save and quit.
  auto job = [app = call.app]() -> Answer {
    quit_after_snapshot(*app);
    return json::Ordered(nullptr);
  };
  co_return co_await pool_job(job);
}

Task<Answer> send_support_email(Call call) {
  // CommandArgs keeps a reference to the JSON it reads. Here that is call.args, which lives in
  // this coroutine's frame as long as args does.
  const CommandArgs args(call.command, call.args);
  auto name = args.text("name");
  // Arguments are read one at a time and the first refusal ends the command. If both name and
  // email are missing, the page hears about name only, and nothing is sent.
  if (!name) co_return std::unexpected(name.error());
  auto email = args.text("email");
  if (!email) co_return std::unexpected(email.error());
  auto message = args.text("message");
  if (!message) co_return std::unexpected(message.error());
  // The strings are copied into the job, so it owns what it uses while it runs on another thread.
  auto job = [name = *name, email = *email, message = *message]() -> Answer {
    return null_or_error(send_support_email_task(name, email, message));
  };
  co_return co_await pool_job(job);
}

// Both arguments are required and are read before the job starts; a successful proof reaches the
// page as a string value.
Task<Answer> prove_account_service(Call call) {
  const CommandArgs args(call.command, call.args);
  auto address = args.text("address");
  if (!address) co_return std::unexpected(address.error());
  auto challenge = args.text("challenge");
  if (!challenge) co_return std::unexpected(challenge.error());
  auto job = [address = *address, challenge = *challenge]() -> Answer {
    return text_or_error(account_service_proof(address, challenge));
  };
  co_return co_await pool_job(job);
}

// ---- Agent record ----
// Each body waits on the record's lock and its write reaches the disk, so it runs as a blocking
// job: a slow disk or another process holding the lock must not stall the runtime's workers.

Task<Answer> get_agent_state(Call) {
  // The agent:: prefix matters: without it the name would mean this coroutine instead of the
  // function that reads the record. The same holds for the other bodies here that share their
  // command's name.
  auto job = []() -> Answer { return agent::get_agent_state(); };
  co_return co_await pool_job(job);
}

Task<Answer> save_agent_state(Call call) {
  // The temporary CommandArgs lasts until the end of this statement, which is enough because
  // record returns the parsed state by value. A complaint from the state reader comes back wrapped
  // with the command and key names.
  auto state =
      CommandArgs(call.command, call.args).record("state", agent::agent_state_from_command_arg);
  if (!state) co_return std::unexpected(state.error());
  // The lambda is mutable because it moves the state out of its own capture. It can therefore do
  // its work only once; a second run would save a moved-from state.
  auto job = [state = std::move(*state)]() mutable -> Answer {
    return agent::save_agent_state(std::move(state));
  };
  co_return co_await pool_job(job);
}

Task<Answer> save_agent_run(Call call) {
  // The reader is wrapped in a lambda to fix its second argument: a key repeated inside the result
  // takes its later value, the same rule that CommandArgs applies to the top-level keys.
  auto result = CommandArgs(call.command, call.args).record("result", [](const json::Value& v) {
    return agent::agent_scan_result_from_json(v, json::Duplicates::LaterWins);
  });
  if (!result) co_return std::unexpected(result.error());
  auto job = [result = std::move(*result)]() -> Answer { return agent::save_agent_run(result); };
  co_return co_await pool_job(job);
}

Task<Answer> reset_file_filter(Call) {
  auto job = []() -> Answer { return agent::reset_file_filter(); };
  co_return co_await pool_job(job);
}

// Only the argument's form is checked here, as a number. The answer of the agent function, a
// refusal included, goes to the page unchanged.
Task<Answer> set_user_grid_intensity(Call call) {
  auto g_per_kwh = CommandArgs(call.command, call.args).number("gPerKwh");
  if (!g_per_kwh) co_return std::unexpected(g_per_kwh.error());
  auto job = [g_per_kwh = *g_per_kwh]() -> Answer {
    return agent::set_user_grid_intensity(g_per_kwh);
  };
  co_return co_await pool_job(job);
}

Task<Answer> get_notification_settings(Call) {
  auto job = []() -> Answer { return agent::get_notification_settings(); };
  co_return co_await pool_job(job);
}

// The "settings" argument, with its legacy flat keys, checked and kept as given: what it leaves
// out keeps its stored value.
json::Result<json::Value> notification_settings_from_command_arg(const CommandArgs& args) {
  return args.record("settings", [](const json::Value& v) -> json::Result<json::Value> {
    // The parsed settings exist only for this test and are dropped at once; a complaint becomes
    // the error for the settings key.
    if (auto read = record::notification_settings_from_value(v); !read)
      return std::unexpected(read.error());
    return v;
  });
}

// Validation comes first, in the coroutine, so malformed settings are refused without taking a
// pool thread. The update then runs as a job, with the page's JSON moved into it.
Task<Answer> update_notification_settings(Call call) {
  auto settings = notification_settings_from_command_arg(CommandArgs(call.command, call.args));
  if (!settings) co_return std::unexpected(settings.error());
  auto job = [settings = std::move(*settings)]() -> Answer {
    return agent::update_notification_settings(settings);
  };
  co_return co_await pool_job(job);
}

// ---- Agent scan and automation ----

Task<Answer> run_agent_scan(Call call) {
  // The scan is itself a coroutine, so it is awaited here rather than wrapped in a pool job; this
  // is why the table lists it as kTask.
  auto grid = CommandArgs(call.command, call.args).number("gridIntensityGCo2PerKwh");
  if (!grid) co_return std::unexpected(grid.error());
  auto scan = agent::run_agent_scan(*grid);
  // There is no error branch for the scan: if it throws, the router's run_command_task catches the
  // exception and rejects the call with its text.
  co_return agent::agent_scan_result_to_json(co_await std::move(scan));
}

// The payload is parsed in full before the window function is called, so a malformed one is
// refused without touching the popup. The parsed payload is then moved in, as it is not needed
// again.
Task<Answer> show_agent_popup(Call call) {
  auto payload =
      CommandArgs(call.command, call.args).record("payload", agent::agent_popup_payload_from_json);
  if (!payload) co_return std::unexpected(payload.error());
  co_return null_or_error(co_await agent::show_agent_popup_window(call.app, std::move(*payload)));
}

Task<Answer> close_popup(Call call) {
  // Awaited before answering, so the page's call resolves only after the hide has finished. No
  // outcome is inspected, and the answer is null.
  co_await agent::hide_agent_popup_window(call.app);
  co_return json::Ordered(nullptr);
}

// Invented figures: for trying the popup by hand, never offered on a page.
Task<Answer> trigger_show_popup_now(Call call) {
  co_return null_or_error(
      co_await agent::show_agent_popup_window(call.app, agent::check_in_popup_payload()));
}

// Takes no arguments; the page gets null once the awaited call succeeds, or its error text.
Task<Answer> popup_open_main_at_agent(Call call) {
  co_return null_or_error(co_await agent::open_main_at_agent(call.app));
}

// Shared by the two daily summary commands so that they read the tone alike. A missing or null
// tone passes through as an empty optional, and requested_tone decides what that means. A tone of
// the wrong JSON form is refused before it gets there.
json::Result<std::optional<std::string>> tone_argument(const Call& call) {
  auto tone = CommandArgs(call.command, call.args).optional_text("tone");
  if (!tone) return std::unexpected(tone.error());
  return agent::requested_tone(*tone);
}

Task<Answer> agent_daily_preview(Call call) {
  auto tone = tone_argument(call);
  if (!tone) co_return std::unexpected(tone.error());
  // Reading the record waits on its lock: off the workers, like the other record reads.
  auto job = [tone = std::move(*tone)]() -> Answer {
    // Only composes the summary and returns it as JSON. Unlike trigger_daily_summary_now, it is
    // given no application handle and no popup function.
    return agent::daily_preview_to_json(agent::compose_daily_summary(tone));
  };
  co_return co_await pool_job(job);
}

Task<Answer> trigger_daily_summary_now(Call call) {
  auto tone = tone_argument(call);
  if (!tone) co_return std::unexpected(tone.error());
  // The popup is passed in as a function, so the summary code shows it through this parameter. The
  // tone is checked beforehand, so a refused one triggers nothing.
  auto body = co_await agent::trigger_daily_summary_now(call.app, agent::show_agent_popup_window,
                                                        std::move(*tone));
  co_return text_or_error(body);
}

Task<Answer> trigger_smart_alert_check(Call call) {
  const auto alert =
      co_await agent::trigger_smart_alert_check(call.app, agent::show_agent_popup_window);
  // A null answer means the check returned no alert, which is a normal outcome and not a failure.
  co_return alert ? agent::serialize_smart_alert(*alert) : json::Ordered(nullptr);
}

// ---- System metrics and energy ----

Task<Answer> get_system_health_score(Call) {
  // The GPU reading may detect the graphics source once, which starts programs: it stays in the
  // job, after the sample; the scoring runs here.
  auto job = [] {
    const metrics::HealthInputs inputs = metrics::sample_health_inputs();
    return std::pair(inputs, metrics::health_gpu_percent());
  };
  // run_blocking is used directly because the job yields a pair of readings and not an Answer. Its
  // result is wrapped once more, so a failure of the job itself is handled below before the pair
  // is opened.
  auto sampled = co_await framework::run_blocking(job);
  if (!sampled) co_return std::unexpected(sampled.error());
  // Both readings are in hand by now, so this needs no blocking thread: first is the sampled
  // inputs, second the GPU percentage.
  co_return metrics::health_score_to_json(
      metrics::compute_health_score(sampled->first, sampled->second));
}

Task<Answer> get_system_info(Call) {
  auto job = []() -> Answer { return text_or_error(metrics::read_system_info()); };
  co_return co_await pool_job(job);
}

Task<Answer> get_live_system_metrics(Call) {
  auto job = []() -> Answer { return text_or_error(metrics::sample_live_system_metrics()); };
  co_return co_await pool_job(job);
}

Task<Answer> get_component_temperatures(Call) {
  auto job = []() -> Answer { return text_or_error(metrics::read_component_temperatures()); };
  co_return co_await pool_job(job);
}

// The name list has no error branch; it is converted to JSON inside the job, so the coroutine only
// passes the answer on.
Task<Answer> get_gpu_info(Call) {
  auto job = []() -> Answer { return metrics::gpu_info_to_json(metrics::read_gpu_names()); };
  co_return co_await pool_job(job);
}

// Runs directly on a runtime worker with no pool job, so the getter must stay quick. A reading
// that blocks would have to move into a job, as get_gpu_energy_status does.
Task<Answer> get_cpu_realtime_watts(Call) {
  co_return metrics::cpu_realtime_watts_to_json(metrics::get_cpu_realtime_watts());
}

Task<Answer> get_gpu_energy_status(Call) {
  // The first status may detect the graphics source, which starts programs and can take
  // seconds: keep that off the workers.
  auto job = []() -> Answer {
    return metrics::gpu_energy_status_to_json(metrics::get_gpu_energy_status());
  };
  co_return co_await pool_job(job);
}

// Like get_cpu_realtime_watts, this reads on the worker itself and depends on the getter not
// blocking.
Task<Answer> get_network_activity(Call) {
  co_return metrics::network_activity_to_json(metrics::get_network_activity());
}

// Runs inside the router and answers null as soon as the start call returns, so the answer carries
// no CPU reading.
Answer begin_cpu_sampling(const Call&) {
  metrics::start_cpu_history_sampler();
  return json::Ordered(nullptr);
}

// The intensity is required: a missing or non-numeric value is refused before the scan takes a
// pool thread.
Task<Answer> run_deep_energy_scan(Call call) {
  auto intensity = CommandArgs(call.command, call.args).number("carbonIntensityGco2Kwh");
  if (!intensity) co_return std::unexpected(intensity.error());
  auto job = [intensity = *intensity]() -> Answer {
    return text_or_error(metrics::deep_energy_scan(intensity));
  };
  co_return co_await pool_job(job);
}

// ---- Files, storage and recycle bin ----

// A whole category scan blocks for minutes, so it runs on the blocking pool, not on a worker. Its
// answer may hold hundreds of thousands of records: it is written once as JSON text and handed to
// the page as it stands, never built as a tree, so these commands answer their calls themselves.
Task<Answer> category_scan(Call call, files::ScanKind kind) {
  // Captures the application handle and scan kind by value. The call stays in this coroutine's
  // frame, because its responder is needed after the job ends.
  auto job = [app = call.app, kind]() -> Answer {
    // The scan receives a progress callback built from the application handle, so progress travels
    // apart from the final answer, which is sent once below.
    auto summary = files::run_category_scan(kind, files::progress_events(app));
    if (!summary) return std::unexpected(summary.error());
    return json::Ordered(files::scan_summary_to_json(*summary));
  };
  auto answer = co_await pool_job(job);
  if (answer)
    call.responder->resolve(std::move(answer->get_ref<std::string&>()));
  else
    call.responder->reject(answer.error());
  // A placeholder to satisfy the return type: the responder has already been used. The table
  // entries of the scan commands must keep answers false, or the router would answer the same call
  // a second time.
  co_return json::Ordered(nullptr);
}

Task<Answer> scan_files(Call call) {
  // Required, though the folders scanned come from the home folder alone.
  auto path = CommandArgs(call.command, call.args).text("path");
  // The order of the test matters: the path is opened only when it was read successfully. The
  // message below is chosen the same way, giving the argument error for an unreadable path and the
  // NUL text for one that was read but holds a NUL.
  if (!path || text::holds_nul(*path)) {
    // Rejected through the responder because the router ignores this command's return value;
    // returning the error instead would leave the page waiting.
    call.responder->reject(path ? "Failed to start scan: " + std::string(text::kNulInPath)
                                : path.error());
    co_return json::Ordered(nullptr);
  }
  // The checked path is not handed on; the scan is told only its kind. The call is moved, so it
  // must not be used here afterwards.
  co_return co_await category_scan(std::move(call), files::ScanKind::Full);
}

Task<Answer> quick_scan_files(Call call) {
  co_return co_await category_scan(std::move(call), files::ScanKind::Quick);
}

// Runs in the router and not as a pool job, so it never has to queue behind the scan it is meant
// to stop.
Answer stop_scan(const Call&) {
  files::stop_scan();
  return json::Ordered(nullptr);
}

// Needs no argument and no pool job: the path is looked up on the worker and goes back as a
// string, or as the lookup's error text.
Task<Answer> get_default_scan_path(Call) {
  auto path = files::get_default_scan_path();
  if (!path) co_return std::unexpected(path.error());
  co_return json::Ordered(*path);
}

Task<Answer> pick_folder(Call call) {
  auto folder = co_await files::pick_folder(call.app);
  if (!folder) co_return std::unexpected(folder.error());
  // The result has two layers: an outer error, handled above, and an inner optional. The double
  // dereference opens both; an empty optional means that no folder was returned, and the page gets
  // null.
  co_return *folder ? json::Ordered(**folder) : json::Ordered(nullptr);
}

// A batch of paths whose answer is the list of failure texts.
Task<Answer> paths_job(Call call,
                       std::vector<std::string> (*body)(const std::vector<std::string>& paths)) {
  // The list is required, and its form is checked before the body runs, so a malformed request
  // changes no file.
  auto paths = CommandArgs(call.command, call.args).text_list("paths");
  if (!paths) co_return std::unexpected(paths.error());
  // The call resolves even when paths fail: the page must look at the returned list, where an
  // empty one means that no failure was reported. The body is a plain function pointer, so it can
  // be copied into the job.
  auto job = [body, paths = std::move(*paths)]() -> Answer { return json::Ordered(body(paths)); };
  co_return co_await pool_job(job);
}

// Differs from delete_permanently only in the function handed to paths_job; argument checks and
// the shape of the answer are shared. Swapping the two functions would compile without complaint,
// as their types are the same.
Task<Answer> move_to_recycle_bin(Call call) {
  co_return co_await paths_job(std::move(call), files::trash_paths);
}

Task<Answer> delete_permanently(Call call) {
  co_return co_await paths_job(std::move(call), files::remove_paths);
}

// Takes a single path and, unlike the batch commands, reports failure by rejecting the call;
// success is null.
Task<Answer> empty_recycle_bin_item(Call call) {
  auto path = CommandArgs(call.command, call.args).text("path");
  if (!path) co_return std::unexpected(path.error());
  auto job = [path = std::move(*path)]() -> Answer {
    return null_or_error(files::remove_recycle_bin_item(path));
  };
  co_return co_await pool_job(job);
}

Task<Answer> get_storage_breakdown(Call) {
  // The return type is spelled out because the lambda returns an error in one place and a value in
  // the other, and both must convert to Answer.
  auto job = []() -> Answer {
    auto rows = files::read_storage_breakdown();
    if (!rows) return std::unexpected(rows.error());
    return files::storage_breakdown_to_ordered(*rows);
  };
  co_return co_await pool_job(job);
}

// ---- Installed apps, startup programs and processes ----

Task<Answer> get_startup_programs(Call) {
  auto job = []() -> Answer { return text_or_error(apps::read_startup_programs()); };
  co_return co_await pool_job(job);
}

// Both keys are required. They are read before the job starts, so a bad enabled value leaves the
// startup entry as it was even if the name was fine.
Task<Answer> toggle_startup_program(Call call) {
  const CommandArgs args(call.command, call.args);
  auto name = args.text("name");
  if (!name) co_return std::unexpected(name.error());
  auto enabled = args.boolean("enabled");
  if (!enabled) co_return std::unexpected(enabled.error());
  auto job = [name = *name, enabled = *enabled]() -> Answer {
    return text_or_error(apps::set_startup_entry_state(name, enabled));
  };
  co_return co_await pool_job(job);
}

Task<Answer> get_installed_apps(Call) {
  auto job = []() -> Answer {
    const auto apps = apps::read_installed_apps();
    // Done before the list is answered, so the strings are already remembered by the time the page
    // can send one of them back to uninstall_app.
    apps::remember_uninstall_strings(apps);
    return apps::installed_app_list_json(apps);
  };
  co_return co_await pool_job(job);
}

// The page sends the uninstall string itself and not an app name. Here it is only checked to be
// text; any further refusal comes from apps::uninstall_app and rejects the call.
Task<Answer> uninstall_app(Call call) {
  auto command = CommandArgs(call.command, call.args).text("uninstallString");
  if (!command) co_return std::unexpected(command.error());
  auto job = [command = std::move(*command)]() -> Answer {
    return null_or_error(apps::uninstall_app(command));
  };
  co_return co_await pool_job(job);
}

// Does no work and refuses every call. Keeping the name in the table gives the page this
// explanation in place of the framework's rejection of an unknown command.
Task<Answer> dump_apps_audit(Call) {
  co_return std::unexpected(std::string("dump_apps_audit is only available in debug builds"));
}

// There is no error branch, unlike the detailed and running lists below, whose errors reject the
// call.
Task<Answer> get_live_processes(Call) {
  auto job = []() -> Answer { return json::Ordered(apps::read_live_processes()); };
  co_return co_await pool_job(job);
}

Task<Answer> get_detailed_processes(Call) {
  auto job = []() -> Answer { return text_or_error(apps::read_detailed_processes()); };
  co_return co_await pool_job(job);
}

Task<Answer> get_running_processes(Call) {
  auto job = []() -> Answer { return text_or_error(apps::read_running_processes()); };
  co_return co_await pool_job(job);
}

// The identifier is read as an unsigned 32-bit number; a value the reader refuses never reaches
// terminate_process.
Task<Answer> kill_process(Call call) {
  auto pid = CommandArgs(call.command, call.args).u32("pid");
  if (!pid) co_return std::unexpected(pid.error());
  auto job = [pid = *pid]() -> Answer { return text_or_error(apps::terminate_process(pid)); };
  co_return co_await pool_job(job);
}

// ---- Device health, power actions and snapshots ----

// save_daily_snapshot and save_snapshot_on_exit alike.
Task<Answer> save_daily_snapshot(Call) {
  auto job = []() -> Answer {
    auto saved = device::write_daily_snapshot();
    if (!saved) return std::unexpected(saved.error());
    // The page receives the value returned by the writer, not null, so both command names that
    // share this body give the same kind of answer.
    return json::Ordered(*saved);
  };
  co_return co_await pool_job(job);
}

Task<Answer> get_weekly_snapshots(Call) {
  auto job = []() -> Answer {
    // The reading and the conversion to JSON both happen in the job; the coroutine only waits and
    // forwards the answer.
    auto week = device::read_weekly_snapshots();
    if (!week) return std::unexpected(week.error());
    return device::weekly_snapshots_to_json(*week);
  };
  co_return co_await pool_job(job);
}

Task<Answer> backfill_weekly_uptime(Call) {
  auto job = []() -> Answer {
    // An error from the event log read rejects the call; otherwise the value returned by the
    // backfill is the answer.
    auto written = device::backfill_uptime_from_event_log();
    if (!written) return std::unexpected(written.error());
    return json::Ordered(*written);
  };
  co_return co_await pool_job(job);
}

Task<Answer> get_active_power_mode(Call) {
  auto job = []() -> Answer { return text_or_error(device::read_active_power_mode()); };
  co_return co_await pool_job(job);
}

// The mode is checked here only for being text. Which names are accepted is decided by
// apply_power_mode, whose error text then reaches the page.
Task<Answer> set_power_mode(Call call) {
  auto mode = CommandArgs(call.command, call.args).text("mode");
  if (!mode) co_return std::unexpected(mode.error());
  auto job = [mode = *mode]() -> Answer { return null_or_error(device::apply_power_mode(mode)); };
  co_return co_await pool_job(job);
}

// Success answers null, whereas restart_computer and shutdown_computer answer with the text their
// device functions return.
Task<Answer> restart_system(Call) {
  auto job = []() -> Answer { return null_or_error(device::restart_now()); };
  co_return co_await pool_job(job);
}

Task<Answer> restart_computer(Call) {
  auto job = []() -> Answer { return text_or_error(device::restart_via_powershell()); };
  co_return co_await pool_job(job);
}

Task<Answer> shutdown_computer(Call) {
  auto job = []() -> Answer { return text_or_error(device::shutdown_in_five_seconds()); };
  co_return co_await pool_job(job);
}

// Runs inside the router, which waits for it to return, so the device call must stay short. The
// call is only borrowed here and must not be kept.
Answer open_file_location(const Call& call) {
  auto path = CommandArgs(call.command, call.args).text("path");
  if (!path) return std::unexpected(path.error());
  return null_or_error(device::open_file_location(*path));
}

Task<Answer> get_device_health(Call) {
  const auto state = record::load_agent_state();
  // One job after the other: the age estimate uses the disk's power-on hours.
  auto disk_job = [] { return device::read_disk_health(); };
  // A failed disk job does not fail the command: a default DiskHealth stands in, and its
  // power_on_hours value is what the age job then receives.
  const auto disk = (co_await framework::run_blocking(disk_job)).value_or(device::DiskHealth{});
  auto age_job = [hours = disk.power_on_hours] { return device::estimate_device_age(hours); };
  // A failed job is folded into the same empty value as a job that found no estimate, so the page
  // still gets the rest of the report.
  const auto age = (co_await framework::run_blocking(age_job)).value_or(std::nullopt);
  // Relaxed order is enough because the flag is read on its own; no other data is taken to be
  // ready on the strength of its value.
  const bool throttling = device::thermal_throttling_active.load(std::memory_order_relaxed);
  co_return device::device_health_to_json(device::device_health_from(state, disk, age, throttling));
}

Task<Answer> get_sleep_hibernate_stats(Call) {
  auto job = []() -> Answer {
    const auto stats = device::read_sleep_hibernate_stats();
    // A failed read rejects the call, so the statistics are converted only when they exist.
    if (!stats) return std::unexpected(stats.error());
    return device::sleep_hibernate_stats_to_json(*stats);
  };
  co_return co_await pool_job(job);
}

Task<Answer> get_battery_info(Call) {
  auto job = []() -> Answer {
    const auto info = device::read_battery_info();
    if (!info) return std::unexpected(info.error());
    return device::battery_info_to_json(*info);
  };
  co_return co_await pool_job(job);
}

// Reads and converts in one step without an error branch, unlike get_battery_info, which rejects
// the call when its read fails.
Task<Answer> get_battery_report(Call) {
  auto job = []() -> Answer {
    return device::battery_report_to_json(device::read_battery_report());
  };
  co_return co_await pool_job(job);
}

// The router tests only for AtOnce; entries of the other two kinds are spawned in the same way.
// Whether work leaves the runtime's workers depends on the body calling pool_job or run_blocking,
// so changing a kind from kTask to kPool moves nothing by itself.
constexpr auto kAtOnce = RunKind::AtOnce;
constexpr auto kPool = RunKind::PoolJob;
constexpr auto kTask = RunKind::InTask;

// Sets only the pointer that the router uses for this kind; the task pointer stays null and
// answers keeps its default of true.
constexpr CommandEntry at_once(std::string_view name, Answer (*body)(const Call&)) {
  return {name, kAtOnce, body, nullptr};
}
// The kind must not be kAtOnce here: the router would then call the at_once pointer, which this
// leaves null.
constexpr CommandEntry task(std::string_view name, RunKind kind, Task<Answer> (*body)(Call)) {
  return {name, kind, nullptr, body};
}

// Names must be unique, since a lookup returns the first match, and no longer than the router's
// kLongestName. The array size must equal the number of entries: a larger one would add an entry
// with an empty name, which a call named "" would match. Commands that send no answer through the
// router are written out in braces, because task() leaves answers true.
const std::array<CommandEntry, 63> kCommands = {
    // Application shell
    at_once("show_window", show_window),
    at_once("is_autostart", is_autostart),
    task("enable_autostart", kPool, enable_autostart),
    {"quit_app", kPool, nullptr, quit_app, /*answers=*/false},
    task("send_support_email", kPool, send_support_email),
    task("prove_account_service", kPool, prove_account_service),
    // Agent record
    task("get_agent_state", kPool, get_agent_state),
    task("save_agent_state", kPool, save_agent_state),
    task("save_agent_run", kPool, save_agent_run),
    task("reset_file_filter", kPool, reset_file_filter),
    task("set_user_grid_intensity", kPool, set_user_grid_intensity),
    task("get_notification_settings", kPool, get_notification_settings),
    task("update_notification_settings", kPool, update_notification_settings),
    // Agent scan and automation
    task("run_agent_scan", kTask, run_agent_scan),
    task("show_agent_popup", kTask, show_agent_popup),
    task("close_popup", kTask, close_popup),
    task("trigger_show_popup_now", kTask, trigger_show_popup_now),
    task("popup_open_main_at_agent", kTask, popup_open_main_at_agent),
    task("agent_daily_preview", kPool, agent_daily_preview),
    task("trigger_daily_summary_now", kTask, trigger_daily_summary_now),
    task("trigger_smart_alert_check", kTask, trigger_smart_alert_check),
    // System metrics and energy
    task("get_system_health_score", kPool, get_system_health_score),
    task("get_system_info", kPool, get_system_info),
    task("get_live_system_metrics", kPool, get_live_system_metrics),
    task("get_component_temperatures", kPool, get_component_temperatures),
    task("get_gpu_info", kPool, get_gpu_info),
    task("get_cpu_realtime_watts", kTask, get_cpu_realtime_watts),
    task("get_gpu_energy_status", kPool, get_gpu_energy_status),
    task("get_network_activity", kTask, get_network_activity),
    at_once("begin_cpu_sampling", begin_cpu_sampling),
    task("run_deep_energy_scan", kPool, run_deep_energy_scan),
    // Files, storage and recycle bin
    // They answer with their JSON text themselves (see category_scan).
    {"scan_files", kPool, nullptr, scan_files, /*answers=*/false},
    {"quick_scan_files", kPool, nullptr, quick_scan_files, /*answers=*/false},
    at_once("stop_scan", stop_scan),
    task("get_default_scan_path", kTask, get_default_scan_path),
    task("pick_folder", kTask, pick_folder),
    task("move_to_recycle_bin", kPool, move_to_recycle_bin),
    task("delete_permanently", kPool, delete_permanently),
    task("empty_recycle_bin_item", kPool, empty_recycle_bin_item),
    task("get_storage_breakdown", kPool, get_storage_breakdown),
    // Installed apps, startup programs and processes
    task("get_startup_programs", kPool, get_startup_programs),
    task("toggle_startup_program", kPool, toggle_startup_program),
    task("get_installed_apps", kPool, get_installed_apps),
    task("uninstall_app", kPool, uninstall_app),
    task("dump_apps_audit", kTask, dump_apps_audit),
    task("get_live_processes", kPool, get_live_processes),
    task("get_detailed_processes", kPool, get_detailed_processes),
    task("get_running_processes", kPool, get_running_processes),
    task("kill_process", kPool, kill_process),
    // Device health, power actions and snapshots
    task("save_daily_snapshot", kPool, save_daily_snapshot),
    task("save_snapshot_on_exit", kPool, save_daily_snapshot),
    task("get_weekly_snapshots", kPool, get_weekly_snapshots),
    task("backfill_weekly_uptime", kPool, backfill_weekly_uptime),
    task("get_active_power_mode", kPool, get_active_power_mode),
    task("set_power_mode", kPool, set_power_mode),
    task("restart_system", kPool, restart_system),
    task("restart_computer", kPool, restart_computer),
    task("shutdown_computer", kPool, shutdown_computer),
    at_once("open_file_location", open_file_location),
    task("get_device_health", kTask, get_device_health),
    task("get_sleep_hibernate_stats", kPool, get_sleep_hibernate_stats),
    task("get_battery_info", kPool, get_battery_info),
    task("get_battery_report", kPool, get_battery_report),
};

}  // namespace

// The span views a constant with static lifetime, so the router may keep pointers to its entries
// for the whole run.
std::span<const CommandEntry> command_table() {
  return kCommands;
}

}  // namespace tovra::shell
