// What the dashboard reads from the host and the hosted service.
import {
  current_user,
  read_month_savings,
  read_profile_names,
  read_savings_history,
  read_week_emissions,
} from "../../hosted";
import {
  clean_streak,
  greeting_name,
  no_savings_by_source,
  reading,
  savings_by_source,
  savings_totals,
  weekly_series,
  type LiveSample,
  type SavingRow,
  type SavingsBySource,
  type SavingsTotals,
  type WeekDay,
} from "./dashboard_model";
import { host } from "../../shell/host_commands";

/** Both energy counters at once; rejects when either answer fails. */
export async function read_live_sample(): Promise<LiveSample> {
  const [cpu, gpu] = await Promise.all([
    host.get_cpu_realtime_watts(),
    host.get_gpu_energy_status(),
  ]);
  return {
    cpuWatts: reading(cpu, "current_watts"),
    cpuJoules: reading(cpu, "accumulated_joules_today"),
    gpuWatts: reading(gpu, "current_watts"),
    gpuJoules: reading(gpu, "accumulated_joules_today"),
  };
}

/** Where each loaded figure goes as soon as its request answers. */
export interface SavingsSink {
  name(value: string | null): void;
  week(days: WeekDay[], streak: number): void;
  bySource(value: SavingsBySource): void;
  totals(value: SavingsTotals, rows: SavingRow[]): void;
}

/**
 * The greeting, the week, this month's savings by source and the savings history, in that
 * order. Without a user nothing is told; a failed request leaves its figures to the caller
 * (the month's savings count as none).
 */
export async function load_savings(sink: SavingsSink, now: () => Date): Promise<void> {
  let user;
  try {
    ({ user } = await current_user());
  } catch (error) {
    console.error("[Dashboard] user query failed:", error);
    return;
  }
  if (user === null) return;

  let row;
  try {
    ({ data: row } = await read_profile_names(user.id));
  } catch {
    row = undefined;
  }
  sink.name(greeting_name(user, row));

  try {
    const stats = await read_week_emissions(user.id, now());
    if (stats.error === null) {
      sink.week(weekly_series(stats.data, now()), clean_streak(stats.data, now()));
    }
  } catch (error) {
    console.error("[Dashboard] weekly statistics failed:", error);
  }

  try {
    const month = await read_month_savings(user.id, now());
    sink.bySource(month.error === null ? savings_by_source(month.data) : no_savings_by_source());
  } catch {
    sink.bySource(no_savings_by_source());
  }

  try {
    const all = await read_savings_history(user.id);
    if (all.error === null) sink.totals(savings_totals(all.data, now()), all.data);
  } catch (error) {
    console.error("[Dashboard] savings history failed:", error);
  }
}
