import { describe, expect, it } from "vitest";
import {
  chart_days,
  count_recommended_to_disable,
  dedupe_startup_programs,
  format_grams_per_hour,
  format_milliwatts,
  group_detailed_processes,
  group_live_processes,
  group_watts,
  memory_card_parts,
  startup_row,
  uptime_bar_height,
  uptime_summary,
  type ProcessGroup,
} from "./activity_model";

function brief(groups: ProcessGroup[]) {
  return groups.map((g) => ({
    name: g.name,
    count: g.count,
    pids: g.pids,
    mb: g.totalMemoryMB,
    cpu: Number(g.cpuPercent.toFixed(4)),
  }));
}

describe("group_detailed_processes", () => {
  it("splits one program into a windowed and a windowless group and sums each", () => {
    const text = JSON.stringify([
      {
        Name: "chrome",
        Id: 10,
        MemoryMB: 300,
        CpuSeconds: 100,
        HasWindow: true,
        Path: "C:\\c.exe",
        Company: "G",
      },
      { Name: "Chrome", Id: 11, MemoryMB: 200, CpuSeconds: 50, HasWindow: false },
      {
        Name: "chrome",
        Id: 12,
        MemoryMB: 100,
        CpuSeconds: 100,
        HasWindow: false,
        Safety: "Mandatory",
      },
      { Name: "System", Id: 4, MemoryMB: 5000, CpuSeconds: 9999, HasWindow: false },
      { Name: "svchost", Id: 20, MemoryMB: 400, HasWindow: false },
      { Id: 30, MemoryMB: 1 },
    ]);
    const { apps, background } = group_detailed_processes(text, 10_000);
    expect(brief(apps)).toEqual([{ name: "chrome", count: 1, pids: [10], mb: 300, cpu: 1 }]);
    expect(apps[0]?.path).toBe("C:\\c.exe");
    expect(apps[0]?.company).toBe("G");
    expect(apps[0]?.hasWindow).toBe(true);
    // Memory order, largest first; "System" in any case is never listed.
    expect(brief(background)).toEqual([
      { name: "svchost", count: 1, pids: [20], mb: 400, cpu: 0 },
      { name: "Chrome", count: 2, pids: [11, 12], mb: 300, cpu: 1.5 },
      { name: "unknown", count: 1, pids: [30], mb: 1, cpu: 0 },
    ]);
    expect(background[1]?.safety).toBe("Mandatory");
  });

  it.each([
    [10_000, 250, 2.5],
    [10_000, 20_000, 100],
    [0, 0.5, 50],
    [-3, 2, 100],
  ])("uptime %d s and %d CPU seconds give %d %%", (uptime, seconds, percent) => {
    const text = JSON.stringify({
      Name: "code",
      Id: 1,
      MemoryMB: 1,
      CpuSeconds: seconds,
      HasWindow: true,
    });
    expect(group_detailed_processes(text, uptime).apps[0]?.cpuPercent).toBeCloseTo(percent, 6);
  });

  it.each([["not json"], [""], ["null"], [42]])("answer %j gives empty tables", (answer) => {
    expect(group_detailed_processes(answer, 100)).toEqual({ apps: [], background: [] });
  });

  it("takes display texts from the first member only", () => {
    const text = JSON.stringify([
      { Name: "app", Id: 1, HasWindow: true, DisplayName: "", WindowTitle: "Doc - App" },
      { Name: "app", Id: 2, HasWindow: true, DisplayName: "Late Name", WindowTitle: "x" },
    ]);
    const [g] = group_detailed_processes(text, 1).apps;
    expect(g?.displayName).toBeNull();
    expect(g?.windowTitle).toBe("Doc - App");
  });
});

describe("group_live_processes", () => {
  it("drops .exe, groups by name in any case and guesses applications from known words", () => {
    const text = JSON.stringify([
      { pid: 1, name: "Code.exe", memory_mb: 500, cpu_percent: 60 },
      { pid: 2, name: "code.EXE", memory_mb: 100, cpu_percent: 70 },
      { pid: 3, name: "WindowsTerminal.exe", memory_mb: 50, cpu_percent: 1 },
      { pid: 4, name: "svchost.exe", memory_mb: 800, cpu_percent: 2 },
      { pid: 5, name: "Registry", memory_mb: 900 },
      { name: "mystery.exe", memory_mb: 1 },
    ]);
    const { apps, background } = group_live_processes(text);
    // Summed live processor use is not capped.
    expect(brief(apps)).toEqual([
      { name: "Code", count: 2, pids: [1, 2], mb: 600, cpu: 130 },
      { name: "WindowsTerminal", count: 1, pids: [3], mb: 50, cpu: 1 },
    ]);
    expect(brief(background)).toEqual([
      { name: "svchost", count: 1, pids: [4], mb: 800, cpu: 2 },
      { name: "mystery", count: 1, pids: [0], mb: 1, cpu: 0 },
    ]);
    expect(apps.every((g) => g.totalCpuSeconds === 0 && g.path === "")).toBe(true);
  });
});

describe("memory card parts", () => {
  const gb = (mb: number) => (mb / 1024).toFixed(1);
  it.each([
    // used GB, apps MB, background MB -> apps GB, background GB as written
    [4.5, 0.1 * 1024, 5.3 * 1024, "0.1", "4.4"], // the parts passed the whole
    [4.5, 1024, 1024, "1.0", "1.0"], // they fit: each process's own figure
    [4.5, 0.05 * 1024, 4.45 * 1024, "0.1", "4.4"], // rounded so the written parts add up
    [0, 512, 512, "0.0", "0.0"],
  ])("%d GB used with %d MB of apps and %d MB of background", (used, apps, bg, a, b) => {
    const parts = memory_card_parts(used * 1024, apps, bg);
    expect([gb(parts.apps), gb(parts.background)]).toEqual([a, b]);
    expect(parts.apps + parts.background).toBeLessThanOrEqual(Math.max(used * 1024, apps + bg));
  });

  it("keeps the process figures when the used memory is not known", () => {
    expect(memory_card_parts(null, 100, 200)).toEqual({ apps: 100, background: 200 });
  });
});

describe("power and emissions", () => {
  it.each([
    [12.5, 20, 254, "2500", "0.635"],
    [50, 40, 459, "20000", "9.2"],
    [0, 15, 459, "0", "0.000"],
    [10, 0, 459, "0", "0.000"],
  ])("%d %% of %d W at %d g/kWh shows %s mW and %s g/h", (cpu, watts, g, mw, gph) => {
    const w = group_watts(cpu, watts);
    expect(format_milliwatts(w)).toBe(mw);
    expect(format_grams_per_hour(w, g)).toBe(gph);
  });
});

describe("startup programs", () => {
  it("keeps the first entry of a name in any case", () => {
    const text = JSON.stringify([
      { Name: "OneDrive", Command: "a" },
      { Name: "Realtek" },
      { Name: "onedrive", Command: "b" },
    ]);
    expect(dedupe_startup_programs(text).map((p) => [p.Name, p.Command])).toEqual([
      ["OneDrive", "a"],
      ["Realtek", undefined],
    ]);
  });

  it.each([["[]"], [""], ["{oops"]])("%j gives no entries", (text) => {
    expect(dedupe_startup_programs(text)).toEqual([]);
  });

  it("takes a single object as a one-entry list", () => {
    expect(dedupe_startup_programs('{"Name":"Slack"}').map((p) => p.Name)).toEqual(["Slack"]);
  });

  it.each([
    // name, display, disabled flag, safety, set, shown, recommendation, disabled, mandatory
    ["disabled_Spotify", "", false, "", [], "Spotify", "Disable", true, false],
    ["DISABLED_Slack", "  ", false, "", [], "Slack", "Disable", true, false],
    ["com.squirrel.x", "Discord", false, "", [], "Discord", "Disable", false, false],
    ["RtkAudUService", "Realtek HD Audio", false, "", [], "Realtek HD Audio", "Keep", false, false],
    ["SecurityHealth", "", false, "Mandatory", [], "SecurityHealth", "Keep", false, true],
    ["Steam", "", false, "", ["Steam"], "Steam", "Disable", true, false],
    ["Zoom", "", true, "", [], "Zoom", "Disable", true, false],
  ] as const)(
    "%s shows %s",
    (Name, DisplayName, IsDisabled, Safety, set, shown, rec, disabled, mandatory) => {
      const row = startup_row({ Name, DisplayName, IsDisabled, Safety }, new Set(set));
      expect(row).toMatchObject({ shownName: shown, recommendation: rec, disabled, mandatory });
    },
  );

  it("counts the recommendation of the Name, not of the shown name", () => {
    const list = [
      { Name: "com.squirrel.x", DisplayName: "Discord" },
      { Name: "Spotify" },
      { Name: "Intel Teams Helper" },
    ];
    expect(count_recommended_to_disable(list)).toBe(1);
    expect(count_recommended_to_disable([])).toBe(0);
  });
});

describe("weekly uptime", () => {
  it("averages and sums only the days with a value", () => {
    const s = uptime_summary([8, null, 10, null, 12, null, null]);
    expect(s.average.toFixed(1)).toBe("10.0");
    expect(s.total.toFixed(1)).toBe("30.0");
    expect(uptime_summary([null, null])).toEqual({ average: 0, total: 0 });
  });

  it.each([
    [0.5, 4],
    [0, 4],
    [12, 70],
    [24, 140],
  ])("%d hours draw %d px", (hours, px) => {
    expect(uptime_bar_height(hours)).toBe(px);
  });

  it("lists the seven local days up to today with weekday and label", () => {
    const days = chart_days(new Date(2026, 2, 2, 0, 30));
    expect(days.map((d) => `${d.key} ${d.weekday} ${d.label}`)).toEqual([
      "2026-02-24 Tue Feb 24",
      "2026-02-25 Wed Feb 25",
      "2026-02-26 Thu Feb 26",
      "2026-02-27 Fri Feb 27",
      "2026-02-28 Sat Feb 28",
      "2026-03-01 Sun Mar 1",
      "2026-03-02 Mon Mar 2",
    ]);
    expect(days.map((d) => d.isToday)).toEqual([false, false, false, false, false, false, true]);
  });
});
