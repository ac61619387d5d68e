import { cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { effective_grid_intensity, lookup_country_intensity } from "../model/grid_intensity";
import { classify_provider } from "../model/providers";
import { AnnualImpactCard, CarbonIntensityCard, DeviceEmissionsCard } from "./EstimateCards";
import {
  build_onboarding_record,
  country_code_of,
  estimate_device_emissions,
  infer_energy_type,
  load_onboarding_data,
  onboarding_estimate,
  providers_by_country,
} from "./onboarding_model";
import {
  country_choices,
  country_codes,
  listed_providers,
  provider_countries,
} from "./onboarding_tables";

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  cleanup();
});

describe("the wizard's estimate", () => {
  it.each([
    // country, provider, energy type, intensity: the effective intensity every page uses
    ["Germany", "Naturstrom", "Green/Renewable", 50], // tier A: 330 x 0.15 = 49.5, half up
    ["Netherlands", "Vandebron", "Green/Renewable", 76], // tier B: 254 x 0.3 = 76.2
    ["Netherlands", "Greenchoice", "Green/Renewable", 254], // typed: the badge only, tier E
    ["Netherlands", "pure energie", "Green/Renewable", 38], // tier A in any case: 38.1
    ["Netherlands", "greenchoice", "Unknown", 254], // the lists are case-sensitive
    ["Poland", "PGE", "Fossil", 707], // tier F: 589 x 1.2 = 706.8
    ["Italy", "Nobody Power", "Unknown", 285],
    ["France", "Nobody Power", "Unknown", 41],
    ["France", "Enercoop", "Green/Renewable", 6], // 41 x 0.15 = 6.15
    ["United States", "NextEra Energy", "Green/Renewable", 58], // 384 x 0.15 = 57.6
    ["Switzerland", "BKW", "Mixed", 21], // 39 x 0.55 = 21.45
    ["Germany", "", "Unknown", 330],
    ["Germany", "   ", "Unknown", 330],
    ["", "Essent", "Fossil", 459], // no country: the global default, the lists name the mix
    ["", "Vattenfall", "Mixed", 459],
    ["", "", "Unknown", 459],
  ])("%s with %j", (country, provider, type, intensity) => {
    const estimate = onboarding_estimate(country, provider, "5-8");
    expect(infer_energy_type(provider, country)).toBe(type);
    expect(estimate.energyType).toBe(type);
    expect(estimate.intensity).toBe(intensity);
    // The figure the other pages show once the choice is stored.
    localStorage.setItem(
      "tovra:onboarding_data",
      JSON.stringify({ location: { country }, energy: { provider } }),
    );
    expect(Math.round(effective_grid_intensity().gPerKwh + 1e-9)).toBe(intensity);
  });

  it.each([
    ["5-8", 116, 0.325, 1.131, 13.572],
    ["5-8", 76, 0.325, 0.741, 8.892],
    ["1-2", 386, 0.075, 0.8685, 10.422],
    ["12+", 442, 0.7, 9.282, 111.384],
    ["", 442, 0, 0, 0],
    ["24/7", 442, 0, 0, 0],
  ])("range %j at %d g/kWh", (range, intensity, kwh, monthly, annual) => {
    const e = estimate_device_emissions(range, intensity);
    expect(e.dailyEnergyKwh).toBeCloseTo(kwh, 10);
    expect(e.dailyCO2Kg * 30).toBeCloseTo(monthly, 10);
    expect(e.monthlyKg).toBeCloseTo(monthly, 10);
    expect(e.annualKg).toBeCloseTo(annual, 10);
  });

  it("the cards show the Netherlands-Vandebron example at the effective intensity", () => {
    const e = onboarding_estimate("Netherlands", "Vandebron", "5-8");
    const { container } = render(
      <>
        <CarbonIntensityCard
          country="Netherlands"
          energyType={e.energyType}
          intensity={e.intensity}
        />
        <DeviceEmissionsCard
          monthlyKg={e.monthlyKg}
          dailyHoursRange="5-8"
          intensity={e.intensity}
        />
        <AnnualImpactCard annualKg={e.annualKg} />
      </>,
    );
    const text = container.textContent;
    expect(text).toContain("76gCO₂/kWh");
    expect(text).toContain(
      "Based on your country (Netherlands) and energy provider (Green energy mix).",
    );
    expect(text).toContain("Your laptop emits approximately 0.7 kg CO₂ per month.");
    expect(text).toContain("Based on 5-8h daily usage at 76 gCO₂/kWh grid intensity.");
    expect(text).toContain("Estimated annual emissions: 8.9 kg CO₂.");
    expect(text).toContain("Equivalent to 42 km driven by car.");
  });

  it("the cards without a country or a range", () => {
    const { container } = render(
      <>
        <CarbonIntensityCard country="" energyType="Unknown" intensity={442} />
        <DeviceEmissionsCard monthlyKg={0} dailyHoursRange="" intensity={442} />
      </>,
    );
    expect(container.textContent).toContain(
      "Based on your country and energy provider (Unknown energy mix).",
    );
    expect(container.textContent).toContain("Based on —h daily usage at 442 gCO₂/kWh");
  });
});

describe("the choice tables", () => {
  it("every listed provider is classified in its own country", () => {
    const unclassified = provider_countries.flatMap((country) =>
      listed_providers(country)
        .filter((p) => classify_provider(country, p).source !== "classified")
        .map((p) => `${country}: ${p}`),
    );
    expect(unclassified).toEqual([]);
  });

  it("every offered country has its dataset code and a provider list", () => {
    const wrong = country_choices.filter(
      (name) =>
        lookup_country_intensity(name)?.countryCode !== country_codes.get(name) ||
        listed_providers(name).length === 0,
    );
    expect(wrong).toEqual([]);
    expect([...provider_countries].sort()).toEqual([...country_choices].sort());
  });

  it("providers are offered sorted, and none for an unlisted country", () => {
    expect(providers_by_country("Poland")).toEqual([
      "Enea",
      "Energa",
      "innogy Polska",
      "PGE",
      "Tauron",
    ]);
    expect(providers_by_country("Brazil")).toEqual([]);
    expect(providers_by_country("")).toEqual([]);
  });

  it.each([
    ["Czech Republic", "CZ"],
    ["United Kingdom", "GB"],
    ["Atlantis", "Atlantis"],
    ["", ""],
  ])("the profiles country of %j is %j", (name, code) => {
    expect(country_code_of(name)).toBe(code);
  });
});

describe("the stored record", () => {
  const answers = {
    firstName: "  Ann ",
    lastName: " Lee  ",
    accountId: "u1",
    brand: " Dell ",
    model: "XPS 13 ",
    yearPurchased: "2024",
    country: "Netherlands",
    provider: " Vandebron ",
    usage: { dailyHours: "5-8", primaryUse: "Work", aiUsage: "Regular" },
  };

  it("is trimmed, carries the estimate and keeps the field order", () => {
    const record = build_onboarding_record(answers, "2025-01-31T12:34:56.789Z");
    expect(Object.keys(record)).toEqual([
      "fullName",
      "firstName",
      "lastName",
      "namesAccountId",
      "device",
      "location",
      "energy",
      "usage",
      "estimatedCarbonIntensity",
      "dailyEnergyKwh",
      "monthlyEmissionsKg",
      "annualEmissionsKg",
      "completedAt",
    ]);
    expect(record).toMatchObject({
      fullName: "Ann Lee",
      firstName: "Ann",
      lastName: "Lee",
      namesAccountId: "u1",
      device: { type: "Laptop", brand: "Dell", model: "XPS 13", yearPurchased: "2024" },
      location: { country: "Netherlands" },
      energy: { provider: "Vandebron" },
      usage: { dailyHours: "5-8", primaryUse: "Work", aiUsage: "Regular" },
      estimatedCarbonIntensity: 76,
      completedAt: "2025-01-31T12:34:56.789Z",
    });
    expect(record.annualEmissionsKg).toBeCloseTo(8.892, 10);
  });

  it("a one-sided name makes a full name without stray blanks", () => {
    const record = build_onboarding_record({ ...answers, lastName: "  " }, "");
    expect(record.fullName).toBe("Ann");
  });

  it("loads over the empty record, keeping texts only", () => {
    localStorage.setItem(
      "tovra:onboarding_data",
      JSON.stringify({
        fullName: "Ann Lee",
        device: { brand: "HP", model: 7 },
        location: { country: "Germany", region: "Bavaria" },
        energy: { provider: "E.ON", plan: "green" },
        estimatedCarbonIntensity: 308,
        dailyEnergyKwh: "much",
      }),
    );
    const record = load_onboarding_data();
    expect(record).toEqual({
      fullName: "Ann Lee",
      firstName: "",
      lastName: "",
      namesAccountId: "",
      device: { type: "", brand: "HP", model: "", yearPurchased: "" },
      location: { country: "Germany", region: "Bavaria" },
      energy: { provider: "E.ON" },
      usage: { dailyHours: "", primaryUse: "", aiUsage: "" },
      completedAt: "",
      estimatedCarbonIntensity: 308,
    });
  });

  it("nothing stored is null, and text that is not JSON throws", () => {
    expect(load_onboarding_data()).toBeNull();
    localStorage.setItem("tovra:onboarding_data", "{not json");
    expect(() => load_onboarding_data()).toThrow();
  });
});
