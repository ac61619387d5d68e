import { afterEach, describe, expect, it } from "vitest";
import { effective_grid_intensity } from "../../model/grid_intensity";
import { format_memory } from "../../shell/format";
import {
  consumer_bar_percent,
  core_load_color,
  downloads_to_clean,
  footprint_basis,
  live_footprint,
  memory_bar_color,
  memory_consumers,
  memory_percent,
  network_idle,
  process_display_name,
  split_cores,
  storage_bars,
  temperature_chip_colors,
  top_cpu_process,
  traffic_text,
} from "./detail_figures";

afterEach(() => {
  localStorage.clear();
});

describe("process display names", () => {
  it.each([
    ["chrome.exe", "Google Chrome"],
    ["Chrome.EXE", "Google Chrome"],
    ["Antimalware Service Executable", "Windows Defender"],
    ["app.exe", "Tovra"],
    ["Setup.EXE", "Setup"],
    ["backup.exe.bak", "backup.exe.bak"],
    ["bash", "bash"],
  ])("%s is shown as %s", (name, shown) => {
    expect(process_display_name(name)).toBe(shown);
  });
});

describe("processor deep dive", () => {
  it("keeps every core of a processor of one kind in one group at its own rated power", () => {
    // An 8-core server processor: no efficiency cores, so no split, and its 65 W.
    const split = split_cores([50, 30, 40, 40, 40, 40, 40, 40], [], 65);
    expect(split.hybrid).toBe(false);
    expect(split.performance).toEqual({ count: 8, load: 40, watts: 0.4 * 65 });
    expect(split.efficiency.count).toBe(0);
    expect(split.efficiency.watts).toBe(0);
    // Positions outside the list, or every core named efficient, are no split either.
    expect(split_cores([50, 30], [5, -1], 15).hybrid).toBe(false);
    expect(split_cores([50, 30], [0, 1], 15).performance.count).toBe(2);
  });

  it("splits the cores the host names as efficiency cores", () => {
    const {
      hybrid,
      performance: p,
      efficiency: e,
    } = split_cores([100, 0, 100, 0, 100, 0, 100, 0], [1, 3, 5, 7, 6, 4], 28);
    expect(hybrid).toBe(true);
    expect([p.count, p.load, e.count, e.load]).toEqual([2, 100, 6, 100 / 3]);
  });

  it("splits eight busy cores two to six", () => {
    const { performance: p, efficiency: e } = split_cores(
      Array<number>(8).fill(100),
      [2, 3, 4, 5, 6, 7],
    );
    expect([p.count, e.count]).toEqual([2, 6]);
    expect([p.watts.toFixed(1), e.watts.toFixed(1), (p.watts + e.watts).toFixed(1)]).toEqual([
      "18.2",
      "9.8",
      "28.0",
    ]);
    expect([core_load_color(p.load), core_load_color(e.load)]).toEqual(["#ef4444", "#ef4444"]);
  });

  it.each([
    [69.9, "#fbbf24"],
    [70, "#ef4444"],
    [40, "#fbbf24"],
    [39.9, "#1ECB77"],
  ])("a load of %d is coloured %s", (load, color) => {
    expect(core_load_color(load)).toBe(color);
  });

  it("takes the first of the busiest processes", () => {
    const list = [
      { name: "a", cpu_percent: 3 },
      { name: "b", cpu_percent: 9 },
      { name: "c", cpu_percent: 9 },
    ];
    expect(top_cpu_process(list)?.name).toBe("b");
    expect(top_cpu_process([])).toBeNull();
  });
});

describe("memory usage", () => {
  it("groups processes by name in any case, largest first, ten at most", () => {
    const chrome = [
      { name: "chrome.exe", memory_mb: 100 },
      { name: "Chrome.exe", memory_mb: 200 },
      { name: "chrome.exe", memory_mb: 300 },
      { name: "CHROME.EXE", memory_mb: 400 },
      { name: "chrome.exe", memory_mb: 500 },
    ];
    const others = Array.from({ length: 12 }, (_, i) => ({
      name: `tool${String(i)}.exe`,
      memory_mb: 10 + i,
    }));
    const groups = memory_consumers([...others, ...chrome, { memory_mb: 5 }]);
    expect(groups).toHaveLength(10);
    expect(groups[0]).toEqual({ name: "Google Chrome", memory_mb: 1500, instances: 5 });
    expect(groups.slice(1, 3).map((g) => g.name)).toEqual(["tool11", "tool10"]);
  });

  it("keeps a group's first name", () => {
    expect(memory_consumers([{ name: "Foo.exe" }, { name: "foo.EXE" }])[0]).toEqual({
      name: "Foo",
      memory_mb: 0,
      instances: 2,
    });
  });

  it.each([
    [1536, "1.5 GB"],
    [1023.6, "1024 MB"],
    [12.4, "12 MB"],
  ])("%d MB reads %s", (mb, text) => {
    expect(format_memory(mb)).toBe(text);
  });

  it("colours the bar from the share of memory used", () => {
    const p = memory_percent(12.5, 16);
    expect(p.toFixed(1)).toBe("78.1");
    expect(memory_bar_color(p)).toBe("#fbbf24");
    expect(memory_bar_color(85)).toBe("#ef4444");
    expect(memory_bar_color(64.9)).toBe("#1ECB77");
    expect(memory_percent(3, 0)).toBe(0);
  });

  it("sizes a consumer's bar against all memory", () => {
    expect(consumer_bar_percent(1024, 16)).toBeCloseTo(6.25, 9);
    expect(consumer_bar_percent(4096, 0)).toBe(0);
    expect(consumer_bar_percent(40_000, 16)).toBe(100);
  });
});

describe("storage breakdown", () => {
  it("scales the bars to the largest folder and colours system folders", () => {
    const bars = storage_bars([
      { name: "Windows", size_gb: 40 },
      { name: "Downloads", size_gb: 10 },
      { name: "AppData (apps)", size_gb: 2 },
    ]);
    expect(bars.map((b) => [b.name, b.percent, b.system])).toEqual([
      ["Windows", 100, true],
      ["Downloads", 25, false],
      ["AppData (apps)", 5, true],
    ]);
  });

  it("draws empty bars when every folder is empty", () => {
    expect(
      storage_bars([
        { name: "Music", size_gb: 0 },
        { name: "Videos", size_gb: 0 },
      ]),
    ).toEqual([
      { name: "Music", size_gb: 0, percent: 0, system: false },
      { name: "Videos", size_gb: 0, percent: 0, system: false },
    ]);
  });

  it.each([
    [0.5, null],
    [0.6, 0.6],
  ])("Downloads at %d GB offers cleaning: %s", (size, offer) => {
    expect(downloads_to_clean([{ name: "Downloads", size_gb: size }])).toBe(offer);
  });
});

describe("network activity", () => {
  it.each([
    [
      { current_download_mbps: 0.04, current_upload_mbps: 0.04, total_download_mb_today: 0.9 },
      true,
    ],
    [
      { current_download_mbps: 0.04, current_upload_mbps: 0.04, total_download_mb_today: 1.0 },
      false,
    ],
    [{ current_upload_mbps: 0.05 }, false],
    [{}, true],
  ])("%j is idle: %s", (activity, idle) => {
    expect(network_idle(activity)).toBe(idle);
  });

  it.each([
    [1500, "1.46 GB"],
    [1024, "1.00 GB"],
    [1023.96, "1024.0 MB"],
    [0.9, "0.9 MB"],
  ])("%d MB reads %s", (mb, text) => {
    expect(traffic_text(mb)).toBe(text);
  });
});

describe("temperature chips", () => {
  it.each([
    [80, "#fcd34d"],
    [80.4, "#fca5a5"],
    [60, "#86efac"],
    [60.1, "#fcd34d"],
  ])("%d °C takes the accent %s", (celsius, accent) => {
    expect(temperature_chip_colors(celsius).accent).toBe(accent);
  });
});

describe("live carbon footprint", () => {
  it("adds CPU and GPU and prices them with the grid intensity", () => {
    const f = live_footprint(
      { current_watts: 12, accumulated_joules_today: 3_600_000 },
      { current_watts: 3, accumulated_joules_today: 1_800_000 },
      400,
    );
    expect(f).toEqual({ watts: 15, grams_per_hour: 6, grams_today: 600 });
    expect(live_footprint(null, null, 400)).toEqual({
      watts: 0,
      grams_per_hour: 0,
      grams_today: 0,
    });
  });

  it("names the global average without a stored country", () => {
    expect(footprint_basis(effective_grid_intensity())).toBe(
      "Based on global grid average (459 g CO2/kWh).",
    );
  });

  it("names the country's own average, and the provider's tier when there is one", () => {
    localStorage.setItem("tovra:onboarding_data", JSON.stringify({ location: { country: "NL" } }));
    expect(footprint_basis(effective_grid_intensity())).toBe(
      "Based on Netherlands grid intensity (254 g CO2/kWh).",
    );
    const grid = {
      ...effective_grid_intensity(),
      provider: "Example Energy",
      tierLabel: "B",
      gPerKwh: 100,
    };
    expect(footprint_basis(grid)).toBe(
      "Based on Netherlands grid intensity and your provider Example Energy (Tier B): 100 g CO2/kWh.",
    );
  });

  it("names the effective intensity the figures used, not the country's average", () => {
    localStorage.setItem(
      "tovra:onboarding_data",
      JSON.stringify({ location: { country: "Germany" }, energy: { provider: "Naturstrom" } }),
    );
    const basis = footprint_basis(effective_grid_intensity());
    expect(basis).toBe(
      "Based on Germany grid intensity and your provider Naturstrom (Tier Direct generation / strong PPAs): 50 g CO2/kWh.",
    );
    expect(basis).not.toContain("330");
  });
});
