// The application's host commands as the pages call them: each command's name, argument and
// answer in one place, kept in step with the host's command table. Commands that answer a JSON
// text are decoded here, so no page parses a host answer itself.
import type { DailySnapshot } from "../hosted/tables";
import type { SleepHibernateStats } from "../pages/activity/WeeklySection";
import type { AgentScanResult, DailySummaryPreview } from "../pages/agent/agent_records";
import type { InstalledApp } from "../pages/apps/apps_model";
import type { BatteryReport } from "../pages/battery/battery_figures";
import type { FileScanResult } from "../pages/cleaning/cleaning_model";
import type { DeviceHealth } from "./host_records";
import { host_call } from "./bridge";

type Args = Record<string, unknown>;

/** A command taking `A` (nothing when undefined) and answering `R`. */
interface Command<A extends Args | undefined, R> {
  args: A;
  answer: R;
}

/**
 * Answers left `unknown` are checked by the page that reads them; the others are records the
 * host writes whole. A JSON-text answer arrives decoded; a text that does not parse arrives as
 * undefined, which every reader takes as no answer.
 */
export interface HostContract {
  // Application shell
  show_window: Command<undefined, null>;
  is_autostart: Command<undefined, unknown>;
  send_support_email: Command<{ name: string; email: string; message: string }, unknown>;
  prove_account_service: Command<{ address: string; challenge: string }, string>;
  get_system_health_score: Command<undefined, unknown>;
  agent_daily_preview: Command<undefined, DailySummaryPreview>;
  // Agent record
  get_agent_state: Command<undefined, unknown>;
  save_agent_state: Command<{ state: unknown }, unknown>;
  save_agent_run: Command<{ result: unknown }, unknown>;
  reset_file_filter: Command<undefined, unknown>;
  set_user_grid_intensity: Command<{ gPerKwh: number }, unknown>;
  get_notification_settings: Command<undefined, unknown>;
  update_notification_settings: Command<{ settings: unknown }, unknown>;
  // System metrics and energy
  begin_cpu_sampling: Command<undefined, unknown>;
  get_system_info: Command<undefined, unknown>;
  get_live_system_metrics: Command<undefined, unknown>;
  get_component_temperatures: Command<undefined, unknown>;
  get_gpu_info: Command<undefined, unknown>;
  get_cpu_realtime_watts: Command<undefined, unknown>;
  get_gpu_energy_status: Command<undefined, unknown>;
  get_network_activity: Command<undefined, unknown>;
  // Files, storage and recycle bin
  scan_files: Command<{ path: string }, FileScanResult>;
  quick_scan_files: Command<undefined, FileScanResult>;
  stop_scan: Command<undefined, unknown>;
  get_default_scan_path: Command<undefined, string>;
  pick_folder: Command<undefined, string | null>;
  move_to_recycle_bin: Command<{ paths: string[] }, unknown>;
  empty_recycle_bin_item: Command<{ path: string }, unknown>;
  get_storage_breakdown: Command<undefined, unknown>;
  // Installed apps, startup programs and processes
  get_installed_apps: Command<undefined, InstalledApp[] | null>;
  uninstall_app: Command<{ uninstallString: string }, unknown>;
  get_startup_programs: Command<undefined, unknown>;
  toggle_startup_program: Command<{ name: string; enabled: boolean }, unknown>;
  get_live_processes: Command<undefined, unknown>;
  get_detailed_processes: Command<undefined, unknown>;
  kill_process: Command<{ pid: number }, unknown>;
  // Device health, power actions and snapshots
  open_file_location: Command<{ path: string }, unknown>;
  get_battery_report: Command<undefined, BatteryReport | null>;
  get_device_health: Command<undefined, DeviceHealth | null>;
  get_sleep_hibernate_stats: Command<undefined, SleepHibernateStats>;
  get_active_power_mode: Command<undefined, unknown>;
  set_power_mode: Command<{ mode: string }, unknown>;
  restart_system: Command<undefined, unknown>;
  shutdown_computer: Command<undefined, unknown>;
  save_daily_snapshot: Command<undefined, unknown>;
  save_snapshot_on_exit: Command<undefined, unknown>;
  get_weekly_snapshots: Command<undefined, DailySnapshot[]>;
  backfill_weekly_uptime: Command<undefined, unknown>;
  // Agent scan and automation
  run_agent_scan: Command<{ gridIntensityGCo2PerKwh: number }, AgentScanResult>;
  close_popup: Command<undefined, unknown>;
  popup_open_main_at_agent: Command<undefined, unknown>;
}

export type HostCommandName = keyof HostContract;

/** The commands that take no argument. */
export type AskCommandName = {
  [K in HostCommandName]: HostContract[K]["args"] extends undefined ? K : never;
}[HostCommandName];

/** The commands as functions: `host.kill_process({ pid })`. */
export type HostCommands = {
  [K in HostCommandName]: HostContract[K]["args"] extends undefined
    ? () => Promise<HostContract[K]["answer"]>
    : (args: HostContract[K]["args"]) => Promise<HostContract[K]["answer"]>;
};

/** How an answer arrives: as the host sent it, or decoded from the JSON text it is. */
type Decoding = "value" | "json_text";

// Every command with its decoding; the host answers these with JSON text (its text_or_error).
const decoding: Record<HostCommandName, Decoding> = {
  show_window: "value",
  is_autostart: "value",
  send_support_email: "value",
  prove_account_service: "value",
  get_system_health_score: "value",
  agent_daily_preview: "value",
  get_agent_state: "value",
  save_agent_state: "value",
  save_agent_run: "value",
  reset_file_filter: "value",
  set_user_grid_intensity: "value",
  get_notification_settings: "value",
  update_notification_settings: "value",
  begin_cpu_sampling: "value",
  get_system_info: "json_text",
  get_live_system_metrics: "json_text",
  get_component_temperatures: "json_text",
  get_gpu_info: "value",
  get_cpu_realtime_watts: "json_text",
  get_gpu_energy_status: "value",
  get_network_activity: "value",
  scan_files: "value",
  quick_scan_files: "value",
  stop_scan: "value",
  get_default_scan_path: "value",
  pick_folder: "value",
  move_to_recycle_bin: "value",
  empty_recycle_bin_item: "value",
  get_storage_breakdown: "value",
  get_installed_apps: "value",
  uninstall_app: "value",
  get_startup_programs: "json_text",
  toggle_startup_program: "json_text",
  get_live_processes: "json_text",
  get_detailed_processes: "json_text",
  kill_process: "value",
  open_file_location: "value",
  get_battery_report: "value",
  get_device_health: "value",
  get_sleep_hibernate_stats: "value",
  get_active_power_mode: "value",
  set_power_mode: "value",
  restart_system: "value",
  shutdown_computer: "value",
  save_daily_snapshot: "value",
  save_snapshot_on_exit: "value",
  get_weekly_snapshots: "value",
  backfill_weekly_uptime: "value",
  run_agent_scan: "value",
  close_popup: "value",
  popup_open_main_at_agent: "value",
};

/** A JSON text's value; a value that is no text passes as it is, an unreadable text as undefined. */
export function decode_json_text(answer: unknown): unknown {
  if (typeof answer !== "string") return answer;
  try {
    return JSON.parse(answer) as unknown;
  } catch {
    return undefined;
  }
}

/** The commands over any way of invoking them by name: the bridge, or a test's fake. */
export function commands_over(
  invoke: (command: HostCommandName, args?: Args) => Promise<unknown>,
): HostCommands {
  const commands: Partial<Record<HostCommandName, (args?: Args) => Promise<unknown>>> = {};
  for (const name of Object.keys(decoding) as HostCommandName[]) {
    const decode = decoding[name] === "json_text" ? decode_json_text : (v: unknown) => v;
    commands[name] = (args) =>
      (args === undefined ? invoke(name) : invoke(name, args)).then(decode);
  }
  return commands as HostCommands;
}

/** The host's commands, through the page bridge. */
export const host: HostCommands = commands_over((command, args) => host_call(command, args));
