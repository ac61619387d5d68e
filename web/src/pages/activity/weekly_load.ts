// Completes the host's snapshot files, uploads today's statistics and merges the stored week.
import {
  merge_weekly_snapshots,
  read_hosted_week,
  upload_todays_stats,
  type DailySnapshot,
} from "../../hosted/daily_stats";
import type { SleepHibernateStats } from "./WeeklySection";
import { host } from "../../shell/host_commands";

export interface WeeklyActivity {
  week: DailySnapshot[];
  sleep: SleepHibernateStats;
}

/**
 * Runs the host's backfill and today's snapshot, reads the week and the sleep figures, starts
 * today's upload without waiting, and merges the stored rows in. `isShown` is asked after each
 * host step; `onSleep` gets the figures as soon as they are read. Resolves null when a host
 * call fails or the page went away; never rejects.
 */
export async function load_weekly_activity(
  isShown: () => boolean,
  onSleep: (sleep: SleepHibernateStats) => void,
): Promise<DailySnapshot[] | null> {
  let week: DailySnapshot[];
  let sleep: SleepHibernateStats;
  try {
    await host.backfill_weekly_uptime();
    await host.save_daily_snapshot();
    if (!isShown()) return null;
    [week, sleep] = await Promise.all([
      host.get_weekly_snapshots(),
      host.get_sleep_hibernate_stats(),
    ]);
    if (!isShown()) return null;
  } catch (reason) {
    console.warn("[Activity] Weekly activity load failed:", reason);
    return null;
  }
  const host_week = Array.isArray(week) ? week : [];
  onSleep(sleep);
  // The host names its files by the local date; today's file is the one uploaded.
  void upload_todays_stats(host_week, sleep).catch((reason: unknown) => {
    console.warn("[Activity] Daily statistics upload failed:", reason);
  });
  const stored = await read_hosted_week().catch(() => []);
  if (!isShown()) return null;
  return merge_weekly_snapshots(host_week, stored);
}
