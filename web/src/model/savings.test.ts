import { describe, expect, it } from "vitest";
import {
  type CarbonSaving,
  deleted_file_years,
  file_deletion_co2_kg,
  file_lifecycle_energy_kwh,
  process_end_co2_kg,
  saving_description,
  startup_disable_co2_kg,
} from "./savings";

const live = 0.6 / 1024;

describe("file_deletion_co2_kg", () => {
  it.each([
    // gb, kg/kWh, years, expected kg
    [1, undefined, undefined, 0.120678515625],
    [1, 0.386, 3, 0.120678515625],
    [2, 0.5, 25, live * 2 * 10 * 0.5 + 0.24],
    [2, 0.5, 10, live * 2 * 10 * 0.5 + 0.24],
    [1, 0.386, 0, live * 3 * 0.386 + 0.12],
    [1, 0.386, -4, live * 3 * 0.386 + 0.12],
    [1, 0.386, 0.08, live * 0.08 * 0.386 + 0.12],
    [1, 0, 5, live * 5 * 0.386 + 0.12],
    [1, -1, 5, live * 5 * 0.386 + 0.12],
    [0.5, 0.254, 400 / 365, live * 0.5 * (400 / 365) * 0.254 + 0.06],
  ])("%d GB at %j kg/kWh over %j years is %d kg", (gb, kg, years, expected) => {
    expect(file_deletion_co2_kg(gb, kg, years)).toBeCloseTo(expected, 15);
  });

  it.each([[0], [-1], [Number.NaN], [Number.POSITIVE_INFINITY]])(
    "gives 0 for %d GB whatever else is given",
    (gb) => {
      expect(file_deletion_co2_kg(gb, 0.5, 5)).toBe(0);
    },
  );

  it("treats a non-finite intensity as missing rather than infinite", () => {
    expect(file_deletion_co2_kg(1, Number.POSITIVE_INFINITY, 3)).toBeCloseTo(0.120678515625, 15);
    expect(file_deletion_co2_kg(1, Number.NaN, 3)).toBeCloseTo(0.120678515625, 15);
  });

  it("records about 60.08 g for one 512 MB file aged 400 days at 0.254 kg/kWh", () => {
    const day = 86_400_000;
    const now = Date.UTC(2025, 5, 1);
    const years = deleted_file_years(now - 400 * day, now);
    const grams = file_deletion_co2_kg((512 * 1024 * 1024) / 1024 ** 3, 0.254, years) * 1000;
    expect(grams).toBeCloseTo(60.08, 2);
  });
});

describe("file_lifecycle_energy_kwh", () => {
  it.each([
    [100, 10, 0.5859375],
    [100, 30, 0.5859375],
    [1, undefined, live * 3],
    [1, 0, live * 3],
    [0, 10, 0],
    [-5, 10, 0],
  ])("%d GB over %j years is %d kWh", (gb, years, expected) => {
    expect(file_lifecycle_energy_kwh(gb, years)).toBeCloseTo(expected, 15);
  });
});

describe("process_end_co2_kg", () => {
  it.each([
    [1024, undefined, 0.00243425],
    [1024, 0.386, 0.00243425],
    [2048, 0.1, ((0.375 * 2 * 3) / 1000) * 0.1 + 0.004],
    [512, -2, ((0.375 * 0.5 * 3) / 1000) * 0.386 + 0.001],
    [0, 0.5, 0],
    [-100, 0.5, 0],
  ])("%d MB at %j kg/kWh is %d kg", (mb, kg, expected) => {
    expect(process_end_co2_kg(mb, kg)).toBeCloseTo(expected, 15);
  });
});

describe("startup_disable_co2_kg", () => {
  it("is 10 g", () => {
    expect(startup_disable_co2_kg() * 1000).toBeCloseTo(10, 12);
  });
});

describe("deleted_file_years", () => {
  const day = 86_400_000;
  const now = Date.UTC(2025, 0, 31, 12);
  it.each([
    ["modified now", now, 0.08],
    ["modified 10 days ago", now - 10 * day, 0.08],
    ["modified 400 days ago", now - 400 * day, 400 / 365],
    ["modified 400.9 days ago", now - 400.9 * day, 400 / 365],
    ["modified in the future", now + 30 * day, 0.08],
    ["dated 2000 days ago", now - 2000 * day, 2000 / 365],
  ])("%s gives %d years", (_label, modified, years) => {
    expect(deleted_file_years(modified, now)).toBeCloseTo(years, 15);
  });

  it.each([[null], [undefined], [Number.NaN]])("gives no years for %j", (modified) => {
    expect(deleted_file_years(modified, now)).toBeUndefined();
  });
});

describe("saving_description", () => {
  const base: CarbonSaving = {
    source: "clean",
    co2GramsSaved: 1,
    description: "Deleted 2 files (1.0 MB)",
  };
  it.each([
    [undefined, "Deleted 2 files (1.0 MB)"],
    [0.0381, "Deleted 2 files (1.0 MB) | gi=0.038"],
    [0.254, "Deleted 2 files (1.0 MB) | gi=0.254"],
    [0.386, "Deleted 2 files (1.0 MB) | gi=0.386"],
    [Number.NaN, "Deleted 2 files (1.0 MB)"],
  ])("with intensity %j is %j", (gridIntensity, expected) => {
    const saving = gridIntensity === undefined ? base : { ...base, gridIntensity };
    expect(saving_description(saving)).toBe(expected);
  });
});
