// Country grid intensity, provider tiers and the effective intensity the pages show.
// Everything is recomputed from local storage at every call so that a change saved
// in one window counts in the other at its next read.

import { classify_provider, type ProviderTierLetter, provider_tiers } from "./providers";

export interface CountryRecord {
  country: string;
  intensity_g_co2_per_kwh: number;
}

export interface GridIntensityDataset {
  source: string;
  year: number;
  url: string;
  data: Readonly<Record<string, CountryRecord>>;
}

function country(name: string, intensity: number): CountryRecord {
  return { country: name, intensity_g_co2_per_kwh: intensity };
}

export const grid_intensity_dataset: GridIntensityDataset = {
  source: "Ember Yearly Electricity Data (release covering 2025)",
  year: 2025,
  url: "https://ember-energy.org/data/yearly-electricity-data/",
  data: {
    AE: country("United Arab Emirates", 468),
    AR: country("Argentina", 343),
    AT: country("Austria", 117),
    AU: country("Australia", 525),
    BE: country("Belgium", 150),
    BG: country("Bulgaria", 276),
    BR: country("Brazil", 110),
    CA: country("Canada", 191),
    CH: country("Switzerland", 39),
    CL: country("Chile", 289),
    CN: country("China", 526),
    CO: country("Colombia", 187),
    CY: country("Cyprus", 489),
    CZ: country("Czech Republic", 401),
    DE: country("Germany", 330),
    DK: country("Denmark", 114),
    EE: country("Estonia", 319),
    EG: country("Egypt", 563),
    ES: country("Spain", 154),
    FI: country("Finland", 57),
    FR: country("France", 41),
    GB: country("United Kingdom", 217),
    GR: country("Greece", 315),
    HR: country("Croatia", 159),
    HU: country("Hungary", 163),
    ID: country("Indonesia", 680),
    IE: country("Ireland", 256),
    IL: country("Israel", 493),
    IN: country("India", 670),
    IS: country("Iceland", 28),
    IT: country("Italy", 285),
    JP: country("Japan", 477),
    KR: country("South Korea", 417),
    LT: country("Lithuania", 138),
    LU: country("Luxembourg", 123),
    LV: country("Latvia", 139),
    MA: country("Morocco", 602),
    MT: country("Malta", 484),
    MX: country("Mexico", 474),
    MY: country("Malaysia", 602),
    NG: country("Nigeria", 456),
    NL: country("Netherlands", 254),
    NO: country("Norway", 28),
    NZ: country("New Zealand", 93),
    PE: country("Peru", 238),
    PH: country("Philippines", 588),
    PL: country("Poland", 589),
    PT: country("Portugal", 128),
    RO: country("Romania", 260),
    RS: country("Serbia", 696),
    SA: country("Saudi Arabia", 692),
    SE: country("Sweden", 35),
    SG: country("Singapore", 497),
    SI: country("Slovenia", 183),
    SK: country("Slovakia", 95),
    TH: country("Thailand", 546),
    TR: country("Turkey", 475),
    TW: country("Taiwan", 633),
    UA: country("Ukraine", 250),
    US: country("United States", 384),
    VN: country("Vietnam", 461),
    ZA: country("South Africa", 699),
  },
};

/** Stands for a missing country and for one outside the dataset. */
export const global_default_g_per_kwh = 459;

const onboarding_data_key = "tovra:onboarding_data";

// Maps rather than plain objects: user text such as "constructor" must not find
// anything inherited from Object.prototype.
const country_by_code = new Map<string, CountryRecord>(Object.entries(grid_intensity_dataset.data));
const code_by_name = new Map<string, string>(
  Object.entries(grid_intensity_dataset.data).map(([code, record]) => [
    record.country.toLowerCase(),
    code,
  ]),
);

export interface CountryIntensity {
  countryCode: string;
  countryName: string;
  intensity_g_co2_per_kwh: number;
  sourceYear: number;
}

/** Country average by ISO code (any case) or English name (any case). */
export function lookup_country_intensity(input?: string | null): CountryIntensity | null {
  if (typeof input !== "string") return null;
  const text = input.trim();
  if (text === "") return null;
  const upper = text.toUpperCase();
  const code = country_by_code.has(upper) ? upper : code_by_name.get(text.toLowerCase());
  if (code === undefined) return null;
  const record = country_by_code.get(code);
  if (record === undefined || !Number.isFinite(record.intensity_g_co2_per_kwh)) return null;
  return {
    countryCode: code,
    countryName: record.country,
    intensity_g_co2_per_kwh: record.intensity_g_co2_per_kwh,
    sourceYear: grid_intensity_dataset.year,
  };
}

export type DataQuality = "global_default" | "country_average" | "verified" | "estimated";

export interface EffectiveGridIntensity {
  country: string | null;
  countryName: string | null;
  provider: string | null;
  tier: ProviderTierLetter | null;
  tierLabel: string | null;
  tierMultiplier: number | null;
  tierReasoning: string | null;
  countryIntensityG: number | null;
  countryIntensityYear: number | null;
  gPerKwh: number;
  dataQuality: DataQuality;
}

function non_blank_text(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const text = value.trim();
  return text === "" ? null : text;
}

function read_stored_choice(): { country: string | null; provider: string | null } {
  try {
    const raw = globalThis.localStorage.getItem(onboarding_data_key);
    if (raw === null) return { country: null, provider: null };
    const data = JSON.parse(raw) as {
      location?: { country?: unknown };
      energy?: { provider?: unknown };
    } | null;
    return {
      country: non_blank_text(data?.location?.country),
      provider: non_blank_text(data?.energy?.provider),
    };
  } catch {
    // Unreadable or missing storage degrades to the global default; nothing to report.
    return { country: null, provider: null };
  }
}

/** The stored onboarding country (`location.country`), or null when there is none. */
export function stored_onboarding_country(): string | null {
  return read_stored_choice().country;
}

/** The stored electricity provider (`energy.provider`), or null when there is none. */
export function stored_onboarding_provider(): string | null {
  return read_stored_choice().provider;
}

/**
 * The intensity for a country and a provider as chosen, stored or not yet: the one rule behind
 * every figure the pages show, so the onboarding and profile estimates match the other pages.
 */
export function grid_intensity_for(
  countryText?: string | null,
  providerText?: string | null,
): EffectiveGridIntensity {
  const country = non_blank_text(countryText);
  const provider = non_blank_text(providerText);
  if (country === null) {
    return {
      country: null,
      countryName: null,
      provider,
      tier: null,
      tierLabel: null,
      tierMultiplier: null,
      tierReasoning: null,
      countryIntensityG: null,
      countryIntensityYear: null,
      gPerKwh: global_default_g_per_kwh,
      dataQuality: "global_default",
    };
  }

  const found = lookup_country_intensity(country);
  const countryName = found?.countryName ?? country;
  const countryIntensityG = found?.intensity_g_co2_per_kwh ?? global_default_g_per_kwh;
  const countryIntensityYear = found ? grid_intensity_dataset.year : null;

  if (provider === null) {
    return {
      country,
      countryName,
      provider: null,
      tier: null,
      tierLabel: null,
      tierMultiplier: null,
      tierReasoning: null,
      countryIntensityG,
      countryIntensityYear,
      gPerKwh: countryIntensityG,
      dataQuality: "country_average",
    };
  }

  // The provider table is keyed by the stored text, not the dataset's name.
  const match = classify_provider(country, provider);
  return {
    country,
    countryName,
    provider,
    tier: match.tier,
    tierLabel: provider_tiers[match.tier].label,
    tierMultiplier: match.multiplier,
    tierReasoning: match.reasoning,
    countryIntensityG,
    countryIntensityYear,
    gPerKwh: countryIntensityG * match.multiplier,
    dataQuality: match.source === "classified" ? "verified" : "estimated",
  };
}

/** The intensity for the stored onboarding country and provider. Never fails. */
export function effective_grid_intensity(): EffectiveGridIntensity {
  const { country, provider } = read_stored_choice();
  return grid_intensity_for(country, provider);
}

/** The effective intensity in kg CO2 per kWh, the unit of the savings formulas. */
export function effective_kg_per_kwh(): number {
  return effective_grid_intensity().gPerKwh / 1000;
}
