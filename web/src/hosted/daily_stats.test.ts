/// <reference types="node" />
import { afterEach, describe, expect, it } from "vitest";
import {
  daily_stats_row,
  device_name_from_system_info,
  merge_weekly_snapshots,
  snapshot_from_row,
  todays_snapshot,
  type DailySnapshot,
} from "./daily_stats";
import { week_start_date } from "./tables";

const app = { name: "editor", memory_mb: 300, cpu_seconds: 2, co2_mg_per_day: 1, instances: 1 };

function snap(date: string, uptime_hours: number, apps = 0): DailySnapshot {
  return {
    date,
    uptime_hours,
    total_memory_gb: 16,
    used_memory_gb: 8,
    top_apps: Array.from({ length: apps }, () => app),
    top_background: [],
    total_co2_grams: 1,
    snapshot_time: `${date}T00:00:00+00:00`,
  };
}

describe("merge_weekly_snapshots", () => {
  const cases: {
    name: string;
    host: DailySnapshot[];
    stored: DailySnapshot[];
    want: [string, number][];
  }[] = [
    {
      name: "a stored row fills a day the host has no snapshot for",
      host: [snap("2026-03-03", 4, 2)],
      stored: [snap("2026-03-01", 9, 1)],
      want: [
        ["2026-03-01", 9],
        ["2026-03-03", 4],
      ],
    },
    {
      name: "a stored row with applications replaces an event-log day",
      host: [snap("2026-03-02", 20, 0)],
      stored: [snap("2026-03-02", 6, 3)],
      want: [["2026-03-02", 6]],
    },
    {
      name: "a stored row without applications leaves the host's day",
      host: [snap("2026-03-02", 20, 0)],
      stored: [snap("2026-03-02", 6, 0)],
      want: [["2026-03-02", 20]],
    },
    {
      name: "the host's own day with applications stays",
      host: [snap("2026-03-02", 5, 1)],
      stored: [snap("2026-03-02", 7, 4)],
      want: [["2026-03-02", 5]],
    },
    {
      name: "two devices' rows for one missing day: the first read takes it",
      host: [],
      stored: [snap("2026-03-04", 3, 0), snap("2026-03-04", 8, 0)],
      want: [["2026-03-04", 3]],
    },
    {
      name: "a later row with applications beats an earlier one without",
      host: [],
      stored: [snap("2026-03-04", 3, 0), snap("2026-03-04", 8, 2)],
      want: [["2026-03-04", 8]],
    },
  ];
  it.each(cases)("$name", ({ host, stored, want }) => {
    expect(merge_weekly_snapshots(host, stored).map((s) => [s.date, s.uptime_hours])).toEqual(want);
  });

  it("sorts by date", () => {
    const merged = merge_weekly_snapshots(
      [snap("2026-03-05", 1), snap("2026-03-02", 1)],
      [snap("2026-03-04", 1), snap("2026-02-28", 1)],
    );
    expect(merged.map((s) => s.date)).toEqual([
      "2026-02-28",
      "2026-03-02",
      "2026-03-04",
      "2026-03-05",
    ]);
  });
});

describe("rows and snapshots", () => {
  it("fills missing values of a stored row with zeros, empty lists and empty text", () => {
    expect(
      snapshot_from_row({ date: "2026-03-01", uptime_hours: 2.5, top_apps: null as unknown as [] }),
    ).toEqual({
      date: "2026-03-01",
      uptime_hours: 2.5,
      total_memory_gb: 0,
      used_memory_gb: 0,
      top_apps: [],
      top_background: [],
      total_co2_grams: 0,
      snapshot_time: "",
    });
  });

  it("stores sleep energy per day and defaults without sleep statistics", () => {
    const s = snap("2026-03-01", 3);
    const row = daily_stats_row("u", s, "Windows 11 Pro", {
      fast_startup_detected: true,
      estimated_sleep_energy_kwh: 0.1234,
    });
    expect(row.sleep_energy_wh).toBeCloseTo(17.6286, 4);
    expect(row.fast_startup_detected).toBe(true);
    const bare = daily_stats_row("u", s, "Unknown Device", null);
    expect([bare.sleep_energy_wh, bare.fast_startup_detected]).toEqual([0, false]);
  });

  it.each([
    [JSON.stringify({ os: { Caption: "Microsoft Windows 11 Pro" } }), "Microsoft Windows 11 Pro"],
    [JSON.stringify({ os: { Caption: "" } }), "Unknown Device"],
    [JSON.stringify({ cpu: {} }), "Unknown Device"],
    ["not json", "Unknown Device"],
    [null, "Unknown Device"],
  ])("device name of %s", (text, want) => {
    expect(device_name_from_system_info(text)).toBe(want);
  });
});

describe("local dates", () => {
  const saved_tz = process.env.TZ;
  afterEach(() => {
    process.env.TZ = saved_tz;
  });

  // Far east of UTC, the local date is already tomorrow's UTC date for half the day.
  it.each([
    ["Pacific/Kiritimati", "2026-03-10T11:00:00Z", "2026-03-11", "2026-03-05"],
    ["America/Los_Angeles", "2026-03-10T03:00:00Z", "2026-03-09", "2026-03-03"],
    ["UTC", "2026-03-10T03:00:00Z", "2026-03-10", "2026-03-04"],
  ])("in %s at %s today is %s and the week starts %s", (tz, at, today, start) => {
    process.env.TZ = tz;
    const now = new Date(at);
    const week = [snap("2026-03-09", 1), snap("2026-03-10", 2), snap("2026-03-11", 3)];
    expect(todays_snapshot(week, now)?.date).toBe(today);
    expect(week_start_date(now)).toBe(start);
  });
});
