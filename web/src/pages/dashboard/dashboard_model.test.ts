import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { local_date_days_before } from "../../hosted/dates";
import { country_kg_per_kwh, country_price } from "../../model/prices";
import {
  clean_streak,
  default_first_month,
  energy_saved_kwh,
  format_energy_saved,
  chart_week,
  greeting,
  greeting_name,
  hours_left,
  last_scanned_text,
  live_figures,
  month_bar_px,
  month_columns,
  month_scale,
  monthly_target_kg,
  projected_grams,
  savings_by_source,
  savings_totals,
  scan_cards,
  shown_sources,
  stored_country,
  tip_index,
  tip_of_the_day,
  week_bar_label,
  week_bar_px,
  weekly_series,
} from "./dashboard_model";

// Local times are read in the zone the test sets; every case names its zone.
function at(local: string, zone = "Europe/Amsterdam"): Date {
  process.env.TZ = zone;
  return new Date(local);
}

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  process.env.TZ = "UTC";
});

describe("tip of the day and the day's projection", () => {
  it.each([
    ["2026-01-01T08:00:00", 1],
    ["2026-01-01T23:59:00", 1],
    ["2026-01-05T00:10:00", 0],
    ["2026-03-01T12:00:00", 0], // day 60
    ["2024-12-31T12:00:00", 1], // day 366 of a leap year
  ])("at %s the tip is entry %d", (local, index) => {
    expect(tip_index(at(local))).toBe(index);
  });

  it.each([
    ["2026-05-05T23:10:00", 1],
    ["2026-05-05T00:10:00", 24],
    ["2026-05-05T12:30:00", 12],
  ])("at %s the hours left are %d", (local, h) => {
    expect(hours_left(at(local))).toBe(h);
  });

  it("20 W at 400 g/kWh: 8.0 g an hour, 96 g projected at 12:30 and 565 m by car", () => {
    const live = live_figures({ cpuWatts: 15, gpuWatts: 5, cpuJoules: 0, gpuJoules: 0 }, 400);
    expect(live.watts).toBe(20);
    expect(live.gramsPerHour.toFixed(1)).toBe("8.0");
    // 1 January is day 1: the driving tip.
    const noon = at("2026-01-01T12:30:00");
    expect(projected_grams(live, noon)).toBe(96);
    expect(tip_of_the_day(live, noon)).toBe(
      "That is equivalent to driving about 565 meters in an average petrol car.",
    );
    expect(tip_of_the_day(live, at("2026-01-05T12:30:00"))).toBe(
      "At this rate, your laptop will emit about 96 g CO2 today.",
    );
  });

  it("today's energy and grams add CPU and GPU joules", () => {
    const live = live_figures(
      { cpuWatts: 0, gpuWatts: 0, cpuJoules: 2_700_000, gpuJoules: 900_000 },
      254,
    );
    expect(live.energyKwh).toBe(1);
    expect(live.gramsToday).toBe(254);
  });
});

describe("the greeting", () => {
  const user = {
    email: "ann.marie@example.test",
    user_metadata: { full_name: "Meta Full", name: "Meta Name" },
  };
  it.each([
    ["the profile's first name", { first_name: "  Dee ", full_name: "X Y" }, user, "Dee"],
    ["the row's full name", { first_name: " ", full_name: "Sam Lee" }, user, "Sam"],
    ["the metadata's full name", { first_name: null, full_name: "" }, user, "Meta"],
    [
      "the metadata's name",
      null,
      { ...user, user_metadata: { full_name: "  ", name: "Kim  Park" } },
      "Kim",
    ],
    ["the metadata's first name", null, { ...user, user_metadata: { first_name: "Jo" } }, "Jo"],
    ["no name from the e-mail address", null, { ...user, user_metadata: {} }, null],
    ["no name when the request threw", undefined, user, null],
    ["no name without an address", null, { email: null, user_metadata: null }, null],
  ])("%s", (_, row, who, name) => {
    expect(greeting_name(who, row)).toBe(name);
  });

  it.each([
    [null, false, "Welcome"],
    ["Ann", false, "Welcome, Ann"],
    [null, true, "Welcome back"],
    ["Ann", true, "Welcome back, Ann"],
  ])("greets %j, returning %j, with %j", (name, returning, text) => {
    expect(greeting(name, returning)).toBe(text);
  });
});

describe("the week", () => {
  it("is keyed and labelled by the local calendar, today first, also just after midnight", () => {
    // 00:30 on Wednesday 11 March in Amsterdam is still 10 March in UTC.
    const now = at("2026-03-11T00:30:00");
    const rows = [
      { date: "2026-03-11", total_co2_grams: 1500 },
      { date: "2026-03-10", total_co2_grams: 250 },
      { date: "2026-03-05", total_co2_grams: 40 },
      { date: "2026-03-04", total_co2_grams: 999 }, // eight days back: not in the week
    ];
    expect(weekly_series(rows, now)).toEqual([
      { date: "2026-03-11", label: "Wed", grams: 1500 },
      { date: "2026-03-10", label: "Tue", grams: 250 },
      { date: "2026-03-09", label: "Mon", grams: 0 },
      { date: "2026-03-08", label: "Sun", grams: 0 },
      { date: "2026-03-07", label: "Sat", grams: 0 },
      { date: "2026-03-06", label: "Fri", grams: 0 },
      { date: "2026-03-05", label: "Thu", grams: 40 },
    ]);
  });

  it("crosses a daylight-saving change without skipping or repeating a day", () => {
    const days = weekly_series([], at("2026-03-30T09:00:00")).map((d) => d.date);
    expect(days).toEqual([
      "2026-03-30",
      "2026-03-29",
      "2026-03-28",
      "2026-03-27",
      "2026-03-26",
      "2026-03-25",
      "2026-03-24",
    ]);
  });

  it.each([
    ["rows on each of the last ten days", 10, [], 10],
    ["no row today", 5, ["2026-03-11"], 0],
    ["a gap three days back", 7, ["2026-03-08"], 3],
    ["rows every day for longer than a month", 40, [], 30],
  ])("streak with %s", (_, days, missing, streak) => {
    const now = at("2026-03-11T00:30:00");
    const rows = Array.from({ length: days }, (_, k) => ({
      date: local_date_days_before(now, k),
    })).filter((r) => !missing.includes(r.date));
    expect(clean_streak(rows, now)).toBe(streak);
  });

  it("bars are at least 8 px on a scale of at least 1 g", () => {
    expect(week_bar_px(0, 1)).toBe(8);
    expect(week_bar_px(500, 1000)).toBe(40);
    expect(week_bar_px(1000, 1000)).toBe(80);
  });
});

describe("savings", () => {
  const rows = [
    { date: "2025-12-30", co2_grams_saved: 1000, source: "clean" },
    { date: "2026-01-03", co2_grams_saved: 500, source: "file_cleanup" },
    { date: "2026-01-04", co2_grams_saved: 200, source: "process" },
    { date: "2026-01-05", co2_grams_saved: null, source: "startup" },
    { date: "2026-01-06", co2_grams_saved: 300, source: null },
  ];

  it("totals all, the year so far and file cleaning (a missing source is cleaning)", () => {
    const totals = savings_totals(rows, at("2026-01-10T10:00:00"));
    expect(totals).toEqual({ totalKg: 2, yearToDateKg: 1, fileCleaningKg: 1.8 });
  });

  it("sorts the month's rows by source, and hides what is below 0.05 kg", () => {
    const by = savings_by_source([
      { co2_grams_saved: 400, source: "clean" },
      { co2_grams_saved: 120, source: "app_uninstall" },
      { co2_grams_saved: 30, source: "process" },
      { co2_grams_saved: 10, source: "startup" },
      { co2_grams_saved: 40, source: "browser_tabs" },
      { co2_grams_saved: 60 },
    ]);
    expect(by).toEqual({ files: 0.46, apps: 0.15, startup: 0.01, other: 0.04 });
    const shown = shown_sources(by);
    expect(shown.map((s) => s.label)).toEqual(["File Cleaning", "App Uninstalls"]);
    expect(shown.reduce((n, s) => n + s.kg, 0).toFixed(1)).toBe("0.6");
    expect(
      shown_sources({ files: 0, apps: 0, startup: 0.05, other: 0 }).map((s) => s.label),
    ).toEqual(["Startup Programs"]);
  });

  it.each([
    [1234.4, "1,234"],
    [100, "100"],
    [12.34, "12.3"],
    [1, "1.0"],
    [0.456, "0.46"],
    [0, "0.00"],
  ])("energy saved of %d kWh shows %s", (kwh, text) => {
    expect(format_energy_saved(kwh, "en-US")).toBe(text);
  });

  it("energy saved is 0 without file-cleaning savings, else saved kg over the kg/kWh", () => {
    expect(energy_saved_kwh(0, 0.254)).toBe(0);
    expect(energy_saved_kwh(0.508, 0.254)).toBeCloseTo(2, 12);
  });

  it.each([
    // stored country, price country, price, K
    [null, "Netherlands", 0.28, 0.459],
    ["Germany", "Germany", 0.4, 0.33],
    ["Greece", "Netherlands", 0.28, 0.315],
    ["Atlantis", "Netherlands", 0.28, 0.459],
  ])("country %j is priced as %s at %d with K %d", (country, name, price, k) => {
    if (country !== null) {
      localStorage.setItem("tovra:onboarding_data", JSON.stringify({ location: { country } }));
    }
    const stored = stored_country();
    expect(stored).toBe(country);
    expect(country_price(stored).countryName).toBe(name);
    expect(country_price(stored).pricePerKwh).toBe(price);
    expect(country_kg_per_kwh(stored)).toBe(k);
  });

  it.each([
    ["not json", null],
    [JSON.stringify({ location: { country: "   " } }), null],
    [JSON.stringify({ location: { country: 7 } }), null],
    [JSON.stringify(null), null],
  ])("a stored record %s has no country", (raw, country) => {
    localStorage.setItem("tovra:onboarding_data", raw);
    expect(stored_country()).toBe(country);
  });

  it.each([
    [null, 10],
    ["12.5", 12.5],
    ["0", 0],
    ["lots", 10],
  ])("monthly target %j reads as %d kg", (raw, kg) => {
    if (raw !== null) localStorage.setItem("tovra:monthly_co2_target", raw);
    expect(monthly_target_kg()).toBe(kg);
  });
});

describe("monthly progress", () => {
  it.each([
    ["2025-03-15T12:00:00", { month: 0, year: 2025 }],
    ["2025-01-15T12:00:00", { month: 10, year: 2024 }],
    ["2026-02-01T00:30:00", { month: 11, year: 2025 }],
  ])("at %s the chooser starts at %j", (local, first) => {
    expect(default_first_month(at(local))).toEqual(first);
  });

  it("November 2026 shows November, December 2026 and January 2027", () => {
    const rows = [
      { date: "2026-11-02", co2_grams_saved: 1500 },
      { date: "2027-01-20", co2_grams_saved: 250 },
      { date: "2026-01-20", co2_grams_saved: 9999 },
    ];
    const columns = month_columns({ month: 10, year: 2026 }, rows, 10, at("2026-12-05T10:00:00"));
    expect(columns.map((c) => [c.name, c.year, c.actualKg, c.current])).toEqual([
      ["November", 2026, 1.5, false],
      ["December", 2026, 0, true],
      ["January", 2027, 0.25, false],
    ]);
    expect(month_scale(columns)).toBe(10);
    expect(month_bar_px(1.5, 10)).toBe(18);
    expect(month_bar_px(0, 10)).toBe(4);
  });

  it("the scale is at least 0.1 kg", () => {
    const columns = month_columns({ month: 0, year: 2026 }, [], 0, at("2026-01-05T10:00:00"));
    expect(month_scale(columns)).toBe(0.1);
  });
});

describe("the last scan", () => {
  it("adds the three sections, or shows dashes without a summary", () => {
    const scan = {
      total_files: 12345,
      summary: {
        // The host's 5.2 kg per GB; the card prices the size by the cleaning page's rule.
        quick_wins: { total_size: 1.5 * 1024 ** 3, total_co2: 7.8, folder_count: 1 },
        personal: { total_size: 0.25 * 1024 ** 3, total_co2: 1.3, folder_count: 0 },
        system: { total_size: 0, total_co2: 0, folder_count: 0 },
      },
    };
    // 1.75 GB: 0.6 / 1024 x 1.75 x 3 x 0.386 + 0.12 x 1.75 = 0.211 kg.
    expect(scan_cards(scan, 0.386, "en-US")).toEqual({
      size: "1.8 GB",
      co2: "0.2 kg",
      files: "12,345",
    });
    const big = { total_files: 1, summary: { ...scan.summary, personal: scan.summary.system } };
    big.summary.quick_wins = { total_size: 40 * 1024 ** 3, total_co2: 208, folder_count: 1 };
    expect(scan_cards(big, 0.386, "en-US").co2).toBe("4.8 kg");
    expect(scan_cards({ total_files: 3 }, 0.386, "en-US")).toEqual({
      size: "—",
      co2: "—",
      files: "—",
    });
    expect(scan_cards(null, 0.386)).toEqual({ size: "—", co2: "—", files: "—" });
    expect(scan_cards({ summary: {} as never }, 0.386, "en-US")).toEqual({
      size: "0.0 GB",
      co2: "0.0 kg",
      files: "0",
    });
  });

  it.each([
    ["2025-03-05T13:07:00.000Z", "Europe/Amsterdam", "Last scanned: 5 Mar 2025, 14:07"],
    ["2025-12-31T23:30:00.000Z", "America/New_York", "Last scanned: 31 Dec 2025, 18:30"],
    [null, "UTC", "No scan data yet"],
    ["yesterday", "UTC", "No scan data yet"],
  ])("%s in %s reads %j", (stamp, zone, text) => {
    process.env.TZ = zone;
    expect(last_scanned_text(stamp)).toBe(text);
  });
});

describe("the week's chart", () => {
  const week = ["Wed", "Tue", "Mon", "Sun", "Sat", "Fri", "Thu"].map((label, i) => ({
    date: `2026-03-${String(11 - i).padStart(2, "0")}`,
    label,
    grams: i === 0 ? 2 : 100 * i,
  }));
  it.each([
    // live grams today, today's bar
    [null, 2],
    [1, 2],
    [40, 40],
  ])("runs oldest first; with %j live grams today's bar is %j", (live, today) => {
    const drawn = chart_week(week, live);
    expect(drawn.map((d) => d.label)).toEqual(["Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"]);
    expect(drawn.map((d) => d.grams)).toEqual([600, 500, 400, 300, 200, 100, today]);
  });

  it.each([
    [0, "—"],
    [0.3, "0.3g"],
    [3, "3.0g"],
    [5, "0.01kg"],
    [1200, "1.20kg"],
  ])("labels %j grams %j", (grams, text) => {
    expect(week_bar_label(grams)).toBe(text);
  });
});
