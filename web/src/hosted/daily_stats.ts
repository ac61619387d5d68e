// Today's machine statistics in the hosted table, and the week merged from the host's
// snapshots and the stored rows (which may come from the user's other devices).
import { restore_session } from "./auth";
import { local_date_text } from "./dates";
import {
  read_daily_stats_week,
  upsert_daily_stats,
  type AppSnapshot,
  type DailySnapshot,
  type DailySystemStatsRow,
} from "./tables";
import { host } from "../shell/host_commands";

export type { DailySnapshot } from "./tables";

/** The part of `get_sleep_hibernate_stats` stored with the day. */
export interface SleepStatsForUpload {
  fast_startup_detected: boolean;
  estimated_sleep_energy_kwh: number;
}

export const unknown_device = "Unknown Device";

/** The Windows edition's name from `get_system_info`'s text, else "Unknown Device". */
export function device_name_from_system_info(text: unknown): string {
  try {
    const info: unknown = typeof text === "string" ? JSON.parse(text) : text;
    if (typeof info === "object" && info !== null && "os" in info) {
      const os = info.os;
      if (typeof os === "object" && os !== null && "Caption" in os) {
        const caption = os.Caption;
        if (typeof caption === "string" && caption !== "") return caption;
      }
    }
  } catch {
    // Unreadable answer: the fallback name below.
  }
  return unknown_device;
}

async function device_name(): Promise<string> {
  try {
    return device_name_from_system_info(await host.get_system_info());
  } catch {
    return unknown_device;
  }
}

export function daily_stats_row(
  userId: string,
  snapshot: DailySnapshot,
  deviceName: string,
  sleep: SleepStatsForUpload | null,
): DailySystemStatsRow {
  return {
    user_id: userId,
    date: snapshot.date,
    device_name: deviceName,
    uptime_hours: snapshot.uptime_hours,
    total_memory_gb: snapshot.total_memory_gb,
    used_memory_gb: snapshot.used_memory_gb,
    top_apps: snapshot.top_apps,
    top_background: snapshot.top_background,
    total_co2_grams: snapshot.total_co2_grams,
    fast_startup_detected: sleep?.fast_startup_detected ?? false,
    // The estimate covers seven days: watt-hours per day.
    sleep_energy_wh: sleep ? (sleep.estimated_sleep_energy_kwh * 1000) / 7 : 0,
    snapshot_time: snapshot.snapshot_time,
  };
}

/** Today's snapshot of the week: the host names its files by the local date. */
export function todays_snapshot(
  week: readonly DailySnapshot[],
  now: Date = new Date(),
): DailySnapshot | undefined {
  const today = local_date_text(now);
  return week.find((s) => s.date === today);
}

/**
 * Writes today's snapshot as the user's row for this device. Does nothing without a
 * snapshot for today or without a signed-in user; a refusal is only logged.
 */
export async function upload_todays_stats(
  week: readonly DailySnapshot[],
  sleep: SleepStatsForUpload | null,
  now: Date = new Date(),
): Promise<void> {
  const snapshot = todays_snapshot(week, now);
  if (!snapshot) return;
  const session = await restore_session();
  if (!session) return;
  const row = daily_stats_row(session.user.id, snapshot, await device_name(), sleep);
  const { error } = await upsert_daily_stats(row);
  if (error) console.warn("[Activity] Daily statistics upload failed:", error.message);
}

function number_or_zero(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

function list_or_empty(value: unknown): AppSnapshot[] {
  return Array.isArray(value) ? (value as AppSnapshot[]) : [];
}

/** A stored row in the host snapshot's shape; missing values become 0, [] or "". */
export function snapshot_from_row(row: Partial<DailySystemStatsRow>): DailySnapshot {
  return {
    date: typeof row.date === "string" ? row.date : "",
    uptime_hours: number_or_zero(row.uptime_hours),
    total_memory_gb: number_or_zero(row.total_memory_gb),
    used_memory_gb: number_or_zero(row.used_memory_gb),
    top_apps: list_or_empty(row.top_apps),
    top_background: list_or_empty(row.top_background),
    total_co2_grams: number_or_zero(row.total_co2_grams),
    snapshot_time: typeof row.snapshot_time === "string" ? row.snapshot_time : "",
  };
}

/** The user's stored week (any device); empty without a user or when the read fails. */
export async function read_hosted_week(now: Date = new Date()): Promise<DailySnapshot[]> {
  try {
    const session = await restore_session();
    if (!session) return [];
    const { data, error } = await read_daily_stats_week(session.user.id, now);
    if (error) return [];
    return data.map(snapshot_from_row);
  } catch {
    return [];
  }
}

/**
 * One entry per date, ascending: the host's snapshots first; a stored row takes a date
 * when the host has none for it, or when the row has applications and the entry in
 * place has none (a day the host only filled from the event log).
 */
export function merge_weekly_snapshots(
  host: readonly DailySnapshot[],
  stored: readonly DailySnapshot[],
): DailySnapshot[] {
  const by_date = new Map<string, DailySnapshot>();
  for (const s of host) if (!by_date.has(s.date)) by_date.set(s.date, s);
  for (const row of stored) {
    const in_place = by_date.get(row.date);
    if (!in_place || (row.top_apps.length > 0 && in_place.top_apps.length === 0)) {
      by_date.set(row.date, row);
    }
  }
  return [...by_date.values()].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
}
