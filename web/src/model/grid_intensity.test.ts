import { afterEach, describe, expect, it, vi } from "vitest";
import {
  effective_grid_intensity,
  effective_kg_per_kwh,
  global_default_g_per_kwh,
  grid_intensity_dataset,
  lookup_country_intensity,
} from "./grid_intensity";

// The published table, written out independently of the module's data.
const published = `
AE United Arab Emirates 468|AR Argentina 343|AT Austria 117|AU Australia 525|BE Belgium 150
BG Bulgaria 276|BR Brazil 110|CA Canada 191|CH Switzerland 39|CL Chile 289|CN China 526
CO Colombia 187|CY Cyprus 489|CZ Czech Republic 401|DE Germany 330|DK Denmark 114|EE Estonia 319
EG Egypt 563|ES Spain 154|FI Finland 57|FR France 41|GB United Kingdom 217|GR Greece 315
HR Croatia 159|HU Hungary 163|ID Indonesia 680|IE Ireland 256|IL Israel 493|IN India 670
IS Iceland 28|IT Italy 285|JP Japan 477|KR South Korea 417|LT Lithuania 138|LU Luxembourg 123
LV Latvia 139|MA Morocco 602|MT Malta 484|MX Mexico 474|MY Malaysia 602|NG Nigeria 456
NL Netherlands 254|NO Norway 28|NZ New Zealand 93|PE Peru 238|PH Philippines 588|PL Poland 589
PT Portugal 128|RO Romania 260|RS Serbia 696|SA Saudi Arabia 692|SE Sweden 35|SG Singapore 497
SI Slovenia 183|SK Slovakia 95|TH Thailand 546|TR Turkey 475|TW Taiwan 633|UA Ukraine 250
US United States 384|VN Vietnam 461|ZA South Africa 699`
  .split(/[|\n]/)
  .map((s) => s.trim())
  .filter((s) => s !== "")
  .map((row) => {
    const m = /^([A-Z]{2}) (.+) (\d+)$/.exec(row);
    if (m === null) throw new Error(`bad row ${row}`);
    return [m[1] ?? "", m[2] ?? "", Number(m[3])] as const;
  });

function store(value: unknown): void {
  localStorage.setItem(
    "tovra:onboarding_data",
    typeof value === "string" ? value : JSON.stringify(value),
  );
}

function choice(country?: unknown, provider?: unknown) {
  return { location: { country }, energy: { provider } };
}

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("grid_intensity_dataset", () => {
  it("holds exactly the 62 published countries with their intensities", () => {
    expect(published).toHaveLength(62);
    const data = grid_intensity_dataset.data;
    expect(Object.keys(data).sort()).toEqual(published.map(([code]) => code).sort());
    for (const [code, name, g] of published) {
      expect(data[code]).toEqual({ country: name, intensity_g_co2_per_kwh: g });
    }
  });

  it("names its source and year and has unique country names", () => {
    expect(grid_intensity_dataset.source).toBe(
      "Ember Yearly Electricity Data (release covering 2025)",
    );
    expect(grid_intensity_dataset.year).toBe(2025);
    expect(grid_intensity_dataset.url).toMatch(/^https:\/\//);
    const names = Object.values(grid_intensity_dataset.data).map((r) => r.country.toLowerCase());
    expect(new Set(names).size).toBe(names.length);
    expect(global_default_g_per_kwh).toBe(459);
  });
});

describe("lookup_country_intensity", () => {
  it.each([
    ["nl", "NL", "Netherlands", 254],
    ["NL", "NL", "Netherlands", 254],
    ["  de  ", "DE", "Germany", 330],
    ["czech republic", "CZ", "Czech Republic", 401],
    ["CZECH REPUBLIC", "CZ", "Czech Republic", 401],
    ["United States", "US", "United States", 384],
  ])("%j gives %s", (input, code, name, g) => {
    expect(lookup_country_intensity(input)).toEqual({
      countryCode: code,
      countryName: name,
      intensity_g_co2_per_kwh: g,
      sourceYear: 2025,
    });
  });

  it.each([[""], ["   "], [null], [undefined], ["Atlantis"], ["constructor"], ["__proto__"]])(
    "%j gives null",
    (input) => {
      expect(lookup_country_intensity(input)).toBeNull();
    },
  );
});

describe("effective_grid_intensity", () => {
  it("returns the documented fields in order when nothing is stored", () => {
    expect(Object.keys(effective_grid_intensity())).toEqual([
      "country",
      "countryName",
      "provider",
      "tier",
      "tierLabel",
      "tierMultiplier",
      "tierReasoning",
      "countryIntensityG",
      "countryIntensityYear",
      "gPerKwh",
      "dataQuality",
    ]);
    expect(effective_grid_intensity()).toEqual({
      country: null,
      countryName: null,
      provider: null,
      tier: null,
      tierLabel: null,
      tierMultiplier: null,
      tierReasoning: null,
      countryIntensityG: null,
      countryIntensityYear: null,
      gPerKwh: 459,
      dataQuality: "global_default",
    });
  });

  it.each([
    // stored country, stored provider, gPerKwh, quality, tier, countryName, year
    ["Netherlands", undefined, 254, "country_average", null, "Netherlands", 2025],
    ["Netherlands", "Pure Energie", 38.1, "verified", "A", "Netherlands", 2025],
    ["Poland", "PGE", 706.8, "verified", "F", "Poland", 2025],
    ["Netherlands", "Unknown Power Co", 254, "estimated", "E", "Netherlands", 2025],
    [" Germany ", undefined, 330, "country_average", null, "Germany", 2025],
    ["germany", "E.ON", 330, "estimated", "E", "Germany", 2025],
    ["DE", "E.ON", 330, "estimated", "E", "Germany", 2025],
    ["Netherlands", "pure energie", 38.1, "verified", "A", "Netherlands", 2025],
    ["Brazil", "Any Provider", 110, "estimated", "E", "Brazil", 2025],
    ["Switzerland", "BKW", 21.45, "verified", "C", "Switzerland", 2025],
    ["Atlantis", undefined, 459, "country_average", null, "Atlantis", null],
    ["Atlantis", "Pure Energie", 459, "estimated", "E", "Atlantis", null],
  ] as const)(
    "%j with provider %j gives %d (%s)",
    (country, provider, g, quality, tier, countryName, year) => {
      store(choice(country, provider));
      const r = effective_grid_intensity();
      expect(r.gPerKwh).toBeCloseTo(g, 9);
      expect(r.dataQuality).toBe(quality);
      expect(r.tier).toBe(tier);
      expect(r.country).toBe(country.trim());
      expect(r.countryName).toBe(countryName);
      expect(r.countryIntensityYear).toBe(year);
      expect(r.provider).toBe(provider ?? null);
    },
  );

  it("does not round the effective intensity", () => {
    store(choice("Switzerland", "BKW"));
    const g = effective_grid_intensity().gPerKwh;
    expect(g).toBeCloseTo(39 * 0.55, 12);
    expect(g).not.toBe(Math.round(g * 10) / 10);
  });

  it("carries the tier and the reasoning of a classified provider", () => {
    store(choice("Netherlands", "Pure Energie"));
    expect(effective_grid_intensity()).toMatchObject({
      tier: "A",
      tierLabel: "Direct generation / strong PPAs",
      tierMultiplier: 0.15,
      tierReasoning: "Owns six Dutch wind farms, all electricity from named projects",
      countryIntensityG: 254,
    });
  });

  it("marks an unclassified provider with the fallback reasoning", () => {
    store(choice("Netherlands", "Nobody"));
    expect(effective_grid_intensity()).toMatchObject({
      tier: "E",
      tierLabel: "Standard mixed grid",
      tierMultiplier: 1,
      tierReasoning: "No specific provider classification, using country average",
    });
  });

  it("keeps a provider stored without a country but uses the global default", () => {
    store(choice(undefined, "  Pure Energie "));
    expect(effective_grid_intensity()).toMatchObject({
      country: null,
      provider: "Pure Energie",
      tier: null,
      gPerKwh: 459,
      dataQuality: "global_default",
    });
  });

  it.each([
    ["unreadable JSON", "{not json"],
    ["JSON null", "null"],
    ["a JSON array", "[1,2]"],
    ["a number as country", choice(42, "PGE")],
    ["a blank country", choice("   ", "PGE")],
    ["no location", { energy: { provider: "PGE" } }],
  ])("degrades %s to the global default", (_label, value) => {
    store(value);
    const r = effective_grid_intensity();
    expect(r.gPerKwh).toBe(459);
    expect(r.dataQuality).toBe("global_default");
    expect(r.country).toBeNull();
  });

  it("treats a blank or non-text provider as none", () => {
    store(choice("Poland", "  "));
    expect(effective_grid_intensity()).toMatchObject({ provider: null, gPerKwh: 589 });
    store(choice("Poland", { name: "PGE" }));
    expect(effective_grid_intensity()).toMatchObject({ provider: null, gPerKwh: 589 });
  });

  it("falls back to the global default when storage cannot be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("SecurityError");
    });
    expect(effective_grid_intensity().dataQuality).toBe("global_default");
  });

  it("reads storage afresh at every call", () => {
    store(choice("Poland"));
    expect(effective_grid_intensity().gPerKwh).toBe(589);
    store(choice("France"));
    expect(effective_grid_intensity().gPerKwh).toBe(41);
  });

  it("gives the same figure in kg per kWh", () => {
    expect(effective_kg_per_kwh()).toBeCloseTo(0.459, 12);
    store(choice("Netherlands", "Pure Energie"));
    expect(effective_kg_per_kwh()).toBeCloseTo(0.0381, 12);
  });
});
