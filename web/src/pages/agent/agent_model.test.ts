import { describe, expect, it } from "vitest";
import {
  activity_line,
  adopt_host_record,
  agent_recommendations,
  convert_min_size_unit,
  file_rows,
  filter_summary,
  health_tiles,
  pending_card,
  reclaimable_g,
  run_error_text,
  run_progress,
  shown_size,
  tile_line_1,
  typed_age_days,
  typed_size_kb,
  type SizeUnit,
} from "./agent_model";
import type { AgentScanResult, AgentState, AgentSystemSummary } from "./agent_records";
import { agent_record } from "./agent_test_records";

const record = agent_record;

const healthy: AgentSystemSummary = {
  cpu_temp_c: null,
  ram_used_percent: 41.26,
  disk_used_percent: 50,
  battery_health_percent: null,
  uptime_hours: 12,
  overall_health: "warning",
  ram_band: "healthy",
  disk_band: "healthy",
  uptime_band: "healthy",
};

describe("minimum file size", () => {
  it.each<[number, SizeUnit, SizeUnit, number, { value: number; kb: number }]>([
    [10, "MB", "GB", 10_240, { value: 10, kb: 10_485_760 }],
    [500, "MB", "GB", 512_000, { value: 1, kb: 1_048_576 }],
    [2, "GB", "MB", 2_097_152, { value: 1000, kb: 1_024_000 }],
    [300, "KB", "MB", 300, { value: 300, kb: 307_200 }],
    [10, "MB", "KB", 10_240, { value: 1000, kb: 1000 }],
    [7, "MB", "MB", 7168, { value: 7, kb: 7168 }],
  ])("%d %s to %s is %j", (v, from, to, kb, expected) => {
    expect(convert_min_size_unit(v, from, to, kb)).toEqual(expected);
  });

  it.each<[string, SizeUnit, number | null]>([
    ["5000", "MB", 1_024_000],
    ["", "MB", null],
    ["abc", "MB", null],
    ["0", "KB", 1],
    ["12.7", "GB", 10_485_760],
  ])("typing %j with %s stores %j KB", (text, unit, kb) => {
    expect(typed_size_kb(text, unit)).toBe(kb);
  });

  it.each([
    ["3", 7],
    ["1000", 730],
    ["400", 400],
    ["", null],
  ])("typing the age %j stores %j", (text, days) => {
    expect(typed_age_days(text)).toBe(days);
  });

  it("shows the default 10,240 KB as 10 MB and clamps to the unit's range", () => {
    expect(shown_size(10_240, "MB")).toBe(10);
    expect(shown_size(10_240, "GB")).toBe(1);
    expect(shown_size(50 * 1_048_576, "GB")).toBe(10);
  });

  it.each([
    [null, "All clear"],
    [
      record({ file_filter: { folders: [], min_size_kb: 10240, min_age_days: 90 } }),
      "No folders configured",
    ],
    [record(), "0 items match · 3 folders, ≥10 MB, ≥90 days"],
  ])("an empty Files section of %j reads %j", (state, text) => {
    expect(filter_summary(state)).toBe(text);
  });
});

describe("system health", () => {
  it("recommends in the order memory, CPU, uptime", () => {
    const list = agent_recommendations({
      ...healthy,
      ram_band: "moderate",
      ram_used_percent: 86.6,
      cpu_temp_c: 85.4,
      uptime_band: "critical",
      uptime_hours: 130,
    });
    expect(list.map((r) => [r.key, r.reason, r.action.kind, r.actionLabel])).toEqual([
      ["ram", "RAM usage at 87%", "focus_processes", "Close memory-heavy apps"],
      ["cpu", "Processor at 85°C (target below 80°C)", "focus_processes", "Close heavy processes"],
      [
        "uptime",
        "Running for 5.4 days. Restart clears caches and stuck memory.",
        "restart",
        "Restart now",
      ],
    ]);
  });

  it.each([
    [{ cpu_temp_c: 80 }, []],
    [{ cpu_temp_c: 80.1 }, ["cpu"]],
    [{ battery_health_percent: 70 }, []],
    [{ battery_health_percent: 65 }, ["battery"]],
    [{ disk_band: "critical" as const, disk_used_percent: 97.2 }, ["disk"]],
    [{}, []],
  ])("%j gives %j", (fields, keys) => {
    expect(agent_recommendations({ ...healthy, ...fields }).map((r) => r.key)).toEqual(keys);
  });

  it("leads disk and battery recommendations to their pages", () => {
    const list = agent_recommendations({
      ...healthy,
      disk_band: "moderate",
      disk_used_percent: 88,
      battery_health_percent: 64.6,
    });
    expect(list.map((r) => [r.title, r.reason, r.action])).toEqual([
      ["Disk almost full", "Storage at 88%", { kind: "navigate", tab: "clean" }],
      [
        "Battery wear detected",
        "Battery at 65% of design capacity",
        { kind: "navigate", tab: "battery" },
      ],
    ]);
  });

  it("shows temperature and battery tiles only when present", () => {
    expect(health_tiles(healthy).map((t) => `${t.label} ${t.value}`)).toEqual([
      "RAM 41.3%",
      "Disk 50.0%",
      "Uptime 12.0 h",
    ]);
    expect(
      health_tiles({ ...healthy, cpu_temp_c: 61.5, battery_health_percent: 88.4 }).map(
        (t) => `${t.label} ${t.value}`,
      ),
    ).toEqual(["RAM 41.3%", "Disk 50.0%", "Uptime 12.0 h", "CPU temp 62 °C", "Battery 88%"]);
  });
});

describe("agent page model", () => {
  it("names the month of the first recorded run only when the host knows it", () => {
    const now = new Date(2026, 11, 17, 12); // 17 December 2026, local time
    const local = (year: number, month: number) => new Date(year, month, 10, 10).toISOString();
    const recent = (iso: string) => ({
      scanned_at: iso,
      total_co2_savings_g: 1,
      total_energy_savings_kwh: 0,
      candidate_count: 1,
    });
    expect(activity_line(null)).toEqual({
      active: false,
      text: "Agent ready · run your first scan",
    });
    const cases: [Partial<AgentState>, string][] = [
      [{ lifetime_runs: 1, first_run: local(2026, 3) }, "Agent active · 1 run since April"],
      [{ lifetime_runs: 40, first_run: local(2026, 11) }, "Agent active · 40 runs since December"],
      // Up to eleven months back the month alone is plain; a year or more back it needs its year.
      [
        { lifetime_runs: 1234, first_run: local(2026, 0) },
        "Agent active · 1,234 runs since January",
      ],
      [
        { lifetime_runs: 40, first_run: local(2025, 11) },
        "Agent active · 40 runs since December 2025",
      ],
      [{ lifetime_runs: 40, first_run: local(2024, 2) }, "Agent active · 40 runs since March 2024"],
      // Forty runs whose last five are recent: the history cannot tell when the first was.
      [
        { lifetime_runs: 40, history: [recent(local(2026, 11)), recent(local(2026, 11))] },
        "Agent active · 40 runs",
      ],
      [{ lifetime_runs: 3, first_run: null }, "Agent active · 3 runs"],
      [{ lifetime_runs: 3, first_run: "not a time" }, "Agent active · 3 runs"],
    ];
    for (const [fields, text] of cases) {
      expect(activity_line(record(fields), now).text).toBe(text);
    }
  });

  it("offers recycle-bin items for permanent deletion and other files for the bin", () => {
    const file = (path: string) => ({
      name: "x",
      path,
      reason: "In Recycle Bin",
      size_bytes: 1,
      co2_savings_g: 0,
      last_modified: null,
    });
    const rows = file_rows([
      file("C:\\$Recycle.Bin\\S-1\\$R1.txt"),
      file("/home/bo/.local/share/Trash/files/a.txt"),
      file("C:\\Users\\bo\\a.txt"),
    ]);
    expect(rows.map((r) => [r.actionLabel, r.tertiary])).toEqual([
      ["Delete permanently", "Recycle Bin"],
      ["Delete permanently", "Recycle Bin"],
      ["Move to bin", "C:\\Users\\bo"],
    ]);
  });

  it("keeps the page's own choices over an older record from the host", () => {
    const shown = record({ schedule: "daily", trust_files: "auto" });
    const host = record({
      lifetime_runs: 4,
      file_filter: { folders: [], min_size_kb: 1, min_age_days: 7 },
    });
    expect(adopt_host_record(host, shown)).toEqual({ ...shown, lifetime_runs: 4 });
    expect(adopt_host_record(host, shown, ["file_filter"])).toEqual({
      ...shown,
      lifetime_runs: 4,
      file_filter: host.file_filter,
    });
    expect(adopt_host_record(host, null)).toBe(host);
  });

  it.each([
    ["Failed to run: no scanner", "Failed to run: no scanner"],
    [new Error("boom"), "boom"],
    [{ message: "plain" }, "plain"],
    [{ code: 3 }, "Unknown error"],
    [null, "Unknown error"],
  ])("a run failing with %j shows %j", (reason, text) => {
    expect(run_error_text(reason)).toBe(text);
  });

  it("eases the run's progress out to 90 over six seconds", () => {
    expect(run_progress(0)).toBe(0);
    expect(run_progress(3000)).toBeCloseTo(78.75);
    expect(run_progress(6000)).toBe(90);
    expect(run_progress(60_000)).toBe(90);
  });
});

describe("the findings pending card", () => {
  const run = (count: number, grams: number) => ({
    scanned_at: "2026-12-16T08:00:00Z",
    total_co2_savings_g: grams,
    total_energy_savings_kwh: 0.1,
    candidate_count: count,
  });
  const found: AgentScanResult = {
    files: [],
    startup: [],
    processes: [],
    system: healthy,
    total_co2_savings_g: 0,
    total_energy_savings_kwh: 0,
    total_size_bytes: 0,
    scanned_at: "2026-12-17T08:00:00Z",
  };

  it.each([
    ["no record", null, null, 0, "All clear"],
    ["a record without runs", null, record(), 0, "All clear"],
    [
      "a last run that found nothing",
      null,
      record({ history: [run(26, 900), run(0, 0)] }),
      0,
      "All clear",
    ],
    [
      "the last run's findings after a restart",
      null,
      record({ history: [run(3, 10), run(26, 1234)] }),
      26,
      "1.23 kg CO2 reclaimable · run the agent to review",
    ],
    [
      "a last run without grams",
      null,
      record({ history: [run(2, 0)] }),
      2,
      "Run the agent to review",
    ],
    [
      "the page's own result before the record's run",
      found,
      record({ history: [run(26, 1234)] }),
      0,
      "All clear",
    ],
  ])("%s", (_, latest, state, count, line) => {
    expect(pending_card(latest, state)).toEqual({ count, line });
  });
});

describe("what is left of a run after acting on it", () => {
  const file = (path: string, grams: number) => ({
    name: path,
    path,
    reason: "In Recycle Bin",
    size_bytes: 1,
    co2_savings_g: grams,
    recommended_action: "",
    last_modified: null,
  });
  const run: AgentScanResult = {
    files: [file("a", 2.5), file("b", Number.NaN)],
    startup: [
      {
        name: "S",
        raw_name: "S",
        exe: "",
        reason: "",
        last_used_days_ago: null,
        co2_savings_g: 200,
        recommended_action: "",
      },
    ],
    processes: [],
    system: healthy,
    // The host's total of the findings when they came.
    total_co2_savings_g: 1702.5,
    total_energy_savings_kwh: 0,
    total_size_bytes: 0,
    scanned_at: "2026-12-17T08:00:00Z",
  };

  it("the reclaimable CO2 is that of the findings still pending, not the run's total", () => {
    expect(reclaimable_g(run)).toBe(202.5);
    expect(pending_card(run, null)).toEqual({
      count: 3,
      line: "203 g CO2 reclaimable · review below",
    });
    expect(pending_card({ ...run, files: [], startup: [] }, null)).toEqual({
      count: 0,
      line: "All clear",
    });
  });

  it.each([
    ["ready", 3, "3 items ready to clean"],
    ["ready", 1, "1 item ready to clean"],
    ["ready", 0, "All clear"],
    // Without the run's findings on the page, the host's line stands.
    ["ready", null, "44 items ready to clean"],
    ["first_run", 3, "44 items ready to clean"],
  ])("the tile's first line for %s with %j pending", (kind, pending, line) => {
    expect(tile_line_1("44 items ready to clean", kind, pending)).toBe(line);
  });
});
