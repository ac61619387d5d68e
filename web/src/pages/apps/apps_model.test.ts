import { describe, expect, it } from "vitest";
import {
  app_age_years,
  app_rows,
  format_app_size,
  format_lifetime_co2,
  format_lifetime_energy,
  format_live_grams,
  format_live_mw,
  grams_per_hour_from_mw,
  install_date_label,
  lifetime_figures,
  page_buttons,
  page_count,
  top_energy_users,
  top_users_subtitle,
  type InstalledApp,
} from "./apps_model";

const now = new Date(2026, 5, 1).getTime();

function app(name: string, extra: Partial<InstalledApp> = {}): InstalledApp {
  return { name, publisher: "", install_date: "", size_kb: 0, window_cpu_seconds: 0, ...extra };
}

describe("lifetime figures", () => {
  it("works the 2 GB app installed 5 years ago at 386 g/kWh", () => {
    const at = new Date(2021, 5, 1).getTime() + 5 * 365.25 * 24 * 3600 * 1000;
    const l = lifetime_figures(
      [app("A", { size_kb: 2_097_152, install_date: "20210601" })],
      386,
      at,
    ).get("A");
    expect(l?.kwh).toBeCloseTo((0.6 / 1024) * 2 * 5, 5);
    expect(format_lifetime_energy(l?.kwh ?? 0)).toBe("5859 mWh");
    expect(l?.kg).toBeCloseTo(0.24226, 4);
    expect(format_lifetime_co2(l?.kg ?? 0)).toBe("242 gCO2");
  });

  it.each([
    ["", null],
    ["garbage!", null],
    ["20350101", null],
    ["19891231", null],
    ["20241301", null],
  ])("install date %s gives no age", (date, age) => {
    expect(app_age_years(date, now)).toBe(age);
  });

  it("uses 3 years without a date and at most 10", () => {
    const l = lifetime_figures(
      [
        app("none", { size_kb: 1_048_576 }),
        app("old", { size_kb: 1_048_576, install_date: "20030101" }),
      ],
      386,
      now,
    );
    expect(l.get("none")?.kwh).toBeCloseTo((0.6 / 1024) * 3, 10);
    expect(l.get("old")?.kwh).toBeCloseTo((0.6 / 1024) * 10, 10);
  });
});

describe("formats", () => {
  it.each([
    [format_live_mw(1500), (1500).toLocaleString()],
    [format_live_mw(7.25), "7.3"],
    [format_live_mw(0), "-"],
    [format_live_mw(null), "-"],
    [format_live_grams(grams_per_hour_from_mw(1500, 250)), "0.375"],
    [format_live_grams(2.345), "2.3"],
    [format_live_grams(0), "-"],
    [install_date_label("20240315"), "15-03-24"],
    [install_date_label("2024-03-15"), "2024-03-15"],
    [install_date_label(""), "Not available"],
    [format_app_size(0), "Unknown"],
    [format_app_size(512), "512 KB"],
    [format_app_size(1536), "1.5 MB"],
    [format_app_size(2_097_152), "2.00 GB"],
    [format_lifetime_energy(0), "0 mWh"],
    [format_lifetime_energy(0.0000055), "5.5 mWh"],
    [format_lifetime_energy(0.0000005), "0.50 mWh"],
    [format_lifetime_co2(0), "0 gCO2"],
    [format_lifetime_co2(1.234), "1.23 kgCO2"],
  ])("%s is %s", (shown, expected) => {
    expect(shown).toBe(expected);
  });
});

describe("rows", () => {
  const apps = [
    app("zeta", { window_cpu_seconds: 0 }),
    app("Beta", { window_cpu_seconds: 5, publisher: "Acme" }),
    app("alpha", { window_cpu_seconds: 0 }),
    app("Gamma", { window_cpu_seconds: 9 }),
  ];
  it.each([
    [false, ["Gamma", "Beta", "alpha", "zeta"]],
    [true, ["Beta", "Gamma", "alpha", "zeta"]],
  ])("live energy ascending %s keeps idle apps last A to Z", (asc, names) => {
    expect(app_rows(apps, "", "energy", asc, new Map()).map((a) => a.name)).toEqual(names);
  });

  it("searches name and publisher; blanks filter nothing", () => {
    expect(app_rows(apps, "acme", "name", true, new Map()).map((a) => a.name)).toEqual(["Beta"]);
    expect(app_rows(apps, "  ", "name", true, new Map())).toHaveLength(4);
  });
});

describe("pager", () => {
  it.each([
    [0, 1],
    [30, 1],
    [31, 2],
    [480, 16],
  ])("%d rows make %d pages", (rows, pages) => {
    expect(page_count(rows)).toBe(pages);
  });

  it.each([
    [8, 16, [1, "...", 8, 9, 10, "...", 16]],
    [1, 16, [1, 2, 3, "...", 16]],
    [0, 16, [1, 2, 3, "...", 16]],
    [15, 16, [1, "...", 14, 15, 16]],
    [13, 16, [1, "...", 13, 14, 15, 16]],
    [3, 7, [1, 2, 3, 4, 5, 6, 7]],
  ])("index %d of %d pages shows %j", (current, pages, buttons) => {
    expect(page_buttons(current, pages)).toEqual(buttons);
  });
});

describe("top energy users", () => {
  it("takes the five busiest and words the window", () => {
    const apps = Array.from({ length: 7 }, (_, i) =>
      app(`a${String(i)}`, { window_cpu_seconds: i, window_size_seconds: 45 }),
    );
    expect(top_energy_users(apps).map((a) => a.name)).toEqual(["a6", "a5", "a4", "a3", "a2"]);
    expect(top_users_subtitle(apps).subtitle).toBe("Apps that used the most CPU in the last 45s");
    expect(top_users_subtitle([app("x", { window_size_seconds: 60 })]).subtitle).toBe(
      "Apps that used the most CPU in the last minute",
    );
    expect(top_users_subtitle([app("x", { window_size_seconds: 12.4 })])).toEqual({
      subtitle: "Apps that used the most CPU since you opened this page (12s of data)",
      empty: "No apps have used measurable CPU in the last 12 seconds.",
    });
    expect(top_users_subtitle([]).empty).toBe(
      "Building usage history... data appears within 5 seconds.",
    );
    // No window by the promised time: the host has none to give.
    expect(top_users_subtitle([app("x", { window_size_seconds: 0 })], true).empty).toBe(
      "Usage data is not available for your installed apps on this device.",
    );
    expect(top_users_subtitle([app("x", { window_size_seconds: 8 })], true).empty).toBe(
      "No apps have used measurable CPU in the last 8 seconds.",
    );
  });
});
