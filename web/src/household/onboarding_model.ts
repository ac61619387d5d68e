// The stored onboarding answers and the wizard's own estimate of the laptop's emissions,
// shared by the onboarding wizard and the profile page.
import { grid_intensity_for } from "../model/grid_intensity";
import { classify_provider, type ProviderTierLetter } from "../model/providers";
import { storage_keys } from "../shell/window_events";
import {
  car_kg_co2_per_km,
  country_codes,
  days_per_month,
  fossil_provider_names,
  green_provider_names,
  laptop_watts,
  listed_providers,
  mixed_provider_names,
  months_per_year,
  usage_hours_by_range,
} from "./onboarding_tables";

export interface OnboardingDevice {
  type: string;
  brand: string;
  model: string;
  yearPurchased: string;
}

export interface OnboardingUsage {
  dailyHours: string;
  primaryUse: string;
  aiUsage: string;
}

/**
 * The record under "tovra:onboarding_data"; fields in the order they are written. The answers
 * about the machine serve every account that signs in on it; the names belong to the account
 * whose id is `namesAccountId` and are never shown or sent for another.
 */
export interface OnboardingData {
  fullName: string;
  firstName: string;
  lastName: string;
  namesAccountId: string;
  device: OnboardingDevice;
  location: { country: string };
  energy: { provider: string };
  usage: OnboardingUsage;
  estimatedCarbonIntensity?: number;
  dailyEnergyKwh?: number;
  monthlyEmissionsKg?: number;
  annualEmissionsKg?: number;
  completedAt: string;
}

export const laptop_type = "Laptop";

export function empty_onboarding_data(): OnboardingData {
  return {
    fullName: "",
    firstName: "",
    lastName: "",
    namesAccountId: "",
    device: { type: "", brand: "", model: "", yearPurchased: "" },
    location: { country: "" },
    energy: { provider: "" },
    usage: { dailyHours: "", primaryUse: "", aiUsage: "" },
    completedAt: "",
  };
}

export type EnergyType = "Green/Renewable" | "Mixed" | "Fossil" | "Unknown";

const energy_by_tier: Record<ProviderTierLetter, EnergyType> = {
  A: "Green/Renewable",
  B: "Green/Renewable",
  C: "Mixed",
  D: "Mixed",
  E: "Fossil",
  F: "Fossil",
};

/**
 * The kind of a provider's electricity: from its tier when the classification of its
 * country holds it, else from the name lists (exact, case-sensitive), else "Unknown".
 */
export function infer_energy_type(provider: string, country: string): EnergyType {
  const name = provider.trim();
  if (name === "") return "Unknown";
  if (country.trim() !== "") {
    const match = classify_provider(country, name);
    if (match.source === "classified") return energy_by_tier[match.tier];
  }
  if (green_provider_names.has(name)) return "Green/Renewable";
  if (mixed_provider_names.has(name)) return "Mixed";
  if (fossil_provider_names.has(name)) return "Fossil";
  return "Unknown";
}

// Nearest whole number, halves upwards; products such as 330 x 0.15 must not lose their
// half to the binary fraction below it.
function round_half_up(value: number): number {
  return Math.round(Number(value.toFixed(9)));
}

/**
 * The forms' intensity in whole g CO2/kWh: the effective intensity of the chosen country and
 * provider, the figure every other page uses once the choice is saved.
 */
export function estimate_onboarding_intensity(country: string, provider: string): number {
  return round_half_up(grid_intensity_for(country, provider).gPerKwh);
}

export interface DeviceEmissions {
  dailyEnergyKwh: number;
  dailyCO2Kg: number;
  monthlyKg: number;
  annualKg: number;
}

/** Energy and CO2 of a 50 W laptop used for the range's hours a day; nothing rounded. */
export function estimate_device_emissions(
  dailyHoursRange: string,
  intensity: number,
): DeviceEmissions {
  const hours = usage_hours_by_range.get(dailyHoursRange) ?? 0;
  const dailyEnergyKwh = (laptop_watts * hours) / 1000;
  const dailyCO2Kg = (dailyEnergyKwh * intensity) / 1000;
  const monthlyKg = dailyCO2Kg * days_per_month;
  return { dailyEnergyKwh, dailyCO2Kg, monthlyKg, annualKg: monthlyKg * months_per_year };
}

/** Kilometres by car with the same emissions. */
export function car_km_equivalent(annualKg: number): number {
  return Math.round(annualKg / car_kg_co2_per_km);
}

/** The estimate for a provider in a country and a usage range, as both forms show it. */
export interface OnboardingEstimate extends DeviceEmissions {
  energyType: EnergyType;
  intensity: number;
}

export function onboarding_estimate(
  country: string,
  provider: string,
  dailyHoursRange: string,
): OnboardingEstimate {
  const energyType = infer_energy_type(provider, country);
  const intensity = estimate_onboarding_intensity(country, provider);
  return { energyType, intensity, ...estimate_device_emissions(dailyHoursRange, intensity) };
}

/** The providers offered for a country, sorted by the user's collation. */
export function providers_by_country(country: string): string[] {
  return [...listed_providers(country)].sort((a, b) => a.localeCompare(b));
}

/** The `country` column of `profiles`: the country's code, else the text itself. */
export function country_code_of(country: string): string {
  return country_codes.get(country) ?? country;
}

export function join_full_name(firstName: string, lastName: string): string {
  return `${firstName.trim()} ${lastName.trim()}`.trim();
}

/** What the two forms edit, before the record is built from it. */
export interface OnboardingAnswers {
  firstName: string;
  lastName: string;
  /** The signed-in account that entered the names; empty when it is not known. */
  accountId: string;
  brand: string;
  model: string;
  yearPurchased: string;
  country: string;
  provider: string;
  usage: OnboardingUsage;
}

/** The record to store for the answers, with the estimate shown for them. */
export function build_onboarding_record(
  answers: OnboardingAnswers,
  completedAt: string,
): OnboardingData {
  const provider = answers.provider.trim();
  const estimate = onboarding_estimate(answers.country, provider, answers.usage.dailyHours);
  return {
    fullName: join_full_name(answers.firstName, answers.lastName),
    firstName: answers.firstName.trim(),
    lastName: answers.lastName.trim(),
    namesAccountId: answers.accountId,
    device: {
      type: laptop_type,
      brand: answers.brand.trim(),
      model: answers.model.trim(),
      yearPurchased: answers.yearPurchased,
    },
    location: { country: answers.country },
    energy: { provider },
    usage: { ...answers.usage },
    estimatedCarbonIntensity: estimate.intensity,
    dailyEnergyKwh: estimate.dailyEnergyKwh,
    monthlyEmissionsKg: estimate.monthlyKg,
    annualEmissionsKg: estimate.annualKg,
    completedAt,
  };
}

export interface RecordNames {
  fullName: string;
  firstName: string;
  lastName: string;
}

/**
 * The record's names when they were entered by `accountId`, else empty ones: a record left by
 * another account on this machine (or one whose names have no account) lends them to nobody.
 */
export function own_names(record: OnboardingData, accountId: string): RecordNames {
  if (accountId === "" || record.namesAccountId !== accountId) {
    return { fullName: "", firstName: "", lastName: "" };
  }
  return { fullName: record.fullName, firstName: record.firstName, lastName: record.lastName };
}

/** Writes the record; a full or unavailable storage is the caller's to report or ignore. */
export function store_onboarding_data(record: OnboardingData): void {
  localStorage.setItem(storage_keys.onboardingData, JSON.stringify(record));
}

function text_of(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function number_of(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

// The empty record's text fields overlaid by the stored texts (other stored values are
// ignored, so a number in a text field cannot reach the form).
function texts_over<T extends object>(base: T, stored: unknown): T {
  if (stored === null || typeof stored !== "object") return base;
  const out: Record<string, unknown> = { ...(base as Record<string, unknown>) };
  for (const [key, value] of Object.entries(stored)) {
    if (typeof value === "string") out[key] = value;
  }
  return out as T;
}

/**
 * The stored record laid over the empty one, as the profile page edits it. Throws when the
 * stored text is not JSON; null when nothing is stored.
 */
export function load_onboarding_data(): OnboardingData | null {
  const raw = localStorage.getItem(storage_keys.onboardingData);
  if (raw === null) return null;
  const stored = JSON.parse(raw) as Record<string, unknown> | null;
  const empty = empty_onboarding_data();
  if (stored === null || typeof stored !== "object") return empty;
  const energy = stored.energy as Record<string, unknown> | null | undefined;
  const record: OnboardingData = {
    fullName: text_of(stored.fullName),
    firstName: text_of(stored.firstName),
    lastName: text_of(stored.lastName),
    namesAccountId: text_of(stored.namesAccountId),
    device: texts_over(empty.device, stored.device),
    location: texts_over(empty.location, stored.location),
    energy: { provider: text_of(energy?.provider) },
    usage: texts_over(empty.usage, stored.usage),
    completedAt: text_of(stored.completedAt),
  };
  const estimates = {
    estimatedCarbonIntensity: number_of(stored.estimatedCarbonIntensity),
    dailyEnergyKwh: number_of(stored.dailyEnergyKwh),
    monthlyEmissionsKg: number_of(stored.monthlyEmissionsKg),
    annualEmissionsKg: number_of(stored.annualEmissionsKg),
  };
  for (const [key, value] of Object.entries(estimates)) {
    if (value !== undefined) (record as unknown as Record<string, number>)[key] = value;
  }
  return record;
}
