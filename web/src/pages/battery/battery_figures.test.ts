import { describe, expect, it } from "vitest";
import { country_price, format_price } from "../../model/prices";
import {
  charge_color,
  charge_cost,
  charge_rates,
  component_power_estimate,
  cycles_color,
  forecast,
  health_color,
  startup_tip,
  status_tone,
} from "./battery_figures";

const nl = charge_rates("NL");

describe("component estimate and forecast", () => {
  it("never falls below its floor without metrics", () => {
    const rows = component_power_estimate(null);
    expect(rows.map((r) => [r.label, r.watts.toFixed(2)])).toEqual([
      ["Processor (CPU)", "0.50"],
      ["Memory (RAM)", "0.10"],
      ["Storage (SSD)", "0.60"],
      ["Display", "8.00"],
      ["Wi-Fi", "1.50"],
      ["Cooling System", "0.50"],
    ]);
    expect(rows.map((r) => r.detail).slice(0, 3)).toEqual([
      "Processor (0.0%, TDP ~28W)",
      "0.0 / 0.0 GB @ 0.375W/GB",
      "Solid State Drive",
    ]);
    const f = forecast(rows, nl.kg_per_kwh);
    expect([
      f.total_watts.toFixed(2),
      f.grams_day.toFixed(0),
      f.kwh_day.toFixed(2),
      f.kg_month.toFixed(1),
      f.kwh_month.toFixed(1),
      f.kg_year.toFixed(1),
      Math.round(f.kwh_year),
    ]).toEqual(["11.20", "68", "0.27", "2.0", "8.1", "24.9", 98]);
  });

  it("follows the processor's load and the memory in use", () => {
    const rows = component_power_estimate({
      cpu: { name: "Ryzen 7", usage_percent: 25 },
      memory: { used_gb: 8, total_gb: 16 },
      disks: [{ total_gb: 476.3 }],
    });
    expect(rows.map((r) => r.watts.toFixed(2)).slice(0, 2)).toEqual(["7.00", "3.00"]);
    expect(rows.map((r) => r.detail).slice(0, 3)).toEqual([
      "Ryzen 7 (25.0%, TDP ~28W)",
      "8.0 / 16.0 GB @ 0.375W/GB",
      "476 GB Solid State Drive",
    ]);
    expect(forecast(rows, nl.kg_per_kwh).total_watts.toFixed(2)).toBe("20.60");
  });
});

describe("energy per full charge", () => {
  it("prices a charge and the battery's lifetime", () => {
    const cost = charge_cost(
      { present: true, full_charge_capacity_mwh: 50_000, cycle_count: 350 },
      nl,
    );
    expect(cost).not.toBeNull();
    if (cost === null) return;
    expect([cost.kwh.toFixed(3), cost.grams.toFixed(1), format_price(cost.cost, nl.price)]).toEqual(
      ["0.050", "12.7", "€0.01"],
    );
    expect([cost.lifetime?.kwh.toFixed(1), cost.lifetime?.kg.toFixed(1)]).toEqual(["17.5", "4.4"]);
  });

  it("falls back to the design capacity, and has no figures without either", () => {
    expect(
      charge_cost(
        { present: true, full_charge_capacity_mwh: null, design_capacity_mwh: 60_000 },
        nl,
      )?.kwh,
    ).toBe(0.06);
    expect(charge_cost({ present: true, full_charge_capacity_mwh: null }, nl)).toBeNull();
    expect(charge_cost({ present: true, design_capacity_mwh: 60_000 }, nl)?.lifetime).toBeNull();
    expect(
      charge_cost({ present: true, design_capacity_mwh: 60_000, cycle_count: 0 }, nl)?.lifetime
        ?.kwh,
    ).toBe(0);
  });

  it.each([
    // CO2 comes from the country's own grid; money from its price record or the Netherlands'.
    ["NL", 0.254, 0.28],
    ["Greece", 0.315, 0.28],
    ["JP", 0.477, 31],
    [null, 0.459, 0.28],
    ["Atlantis", 0.459, 0.28],
  ])("%s: %d kg CO2 and %d per kWh", (country, kg, price) => {
    const rates = charge_rates(country);
    expect(rates.kg_per_kwh).toBeCloseTo(kg, 9);
    expect(rates.price.pricePerKwh).toBe(price);
  });

  it("prices CO2 at the effective intensity of the stored country and provider", () => {
    localStorage.setItem(
      "tovra:onboarding_data",
      JSON.stringify({ location: { country: "Germany" }, energy: { provider: "Naturstrom" } }),
    );
    try {
      // 330 x 0.15, the figure the other pages show, not Germany's 330 average.
      expect(charge_rates().kg_per_kwh).toBeCloseTo(0.0495, 9);
      expect(charge_rates().price).toBe(country_price("Germany"));
    } finally {
      localStorage.clear();
    }
  });

  it("reads the stored onboarding country", () => {
    localStorage.setItem("tovra:onboarding_data", JSON.stringify({ location: { country: "FR" } }));
    try {
      const rates = charge_rates();
      expect(rates.kg_per_kwh).toBeCloseTo(0.041, 9);
      expect(rates.price).toBe(country_price("FR"));
      localStorage.setItem("tovra:onboarding_data", "{not json");
      expect(charge_rates().price.countryCode).toBe("NL");
    } finally {
      localStorage.clear();
    }
  });
});

describe("battery figures", () => {
  it.each([
    [80, "#1ECB77"],
    [79.9, "#fbbf24"],
    [50, "#fbbf24"],
    [49.9, "#ef4444"],
  ])("health %d%% is coloured %s", (v, c) => {
    expect(health_color(v)).toBe(c);
  });

  it.each([
    [0, "#1ECB77"],
    [299, "#1ECB77"],
    [300, "#fbbf24"],
    [700, "#fbbf24"],
    [701, "#ef4444"],
  ])("%d cycles are coloured %s", (v, c) => {
    expect(cycles_color(v)).toBe(c);
  });

  it.each([
    [50, "#1ECB77"],
    [20, "#fbbf24"],
    [19, "#ef4444"],
  ])("a %d%% charge is coloured %s", (v, c) => {
    expect(charge_color(v)).toBe(c);
  });

  it.each([
    ["Charging", "healthy"],
    ["Full", "healthy"],
    ["Discharging", "warning"],
  ])("status %s has the tone %s", (status, tone) => {
    expect(status_tone(status)).toBe(tone);
  });
});

describe("startup tip", () => {
  it.each([
    [[{ name: "a.exe", cpu_percent: 0.3 }], null],
    [[{ name: "a.exe", cpu_percent: 0.4 }], { name: "a.exe", watts: 0.112 }],
    [
      [
        { name: "a.exe", cpu_percent: 1 },
        { name: "b.exe", cpu_percent: 5 },
        { name: "c.exe", cpu_percent: 5 },
      ],
      { name: "b.exe", watts: 1.4 },
    ],
    [[], null],
  ])("%j gives %j", (processes, tip) => {
    const got = startup_tip(processes);
    if (tip === null) {
      expect(got).toBeNull();
    } else {
      expect(got?.name).toBe(tip.name);
      expect(got?.watts).toBeCloseTo(tip.watts, 9);
    }
  });
});
