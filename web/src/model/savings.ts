// Savings formulas: what cleaning up is worth in kg CO2 and kWh. Pure functions;
// the grid intensity comes in as kg CO2 per kWh (see effective_kg_per_kwh).

/** kWh per GB per year of keeping data on a live drive (0.6 kWh per TB per year). */
export const live_storage_kwh_per_gb_year = 0.6 / 1024;
export const default_horizon_years = 3;
export const horizon_cap_years = 10;
/** kg CO2 per GB deleted: the share of the drive's manufacture. */
export const embodied_kg_per_gb = 0.12;
/** kg CO2 per kWh when a caller gives no intensity. */
export const default_kg_per_kwh = 0.386;
export const memory_power = 0.375;
export const memory_hours = 3;
export const memory_embodied_kg_per_gb = 0.002;
export const startup_saving_kg = 0.01;
/** Callers' floor for a deleted file's age, about 29 days. */
export const minimum_deleted_file_years = 0.08;

const ms_per_day = 86_400_000;

function positive(value: number | null | undefined): value is number {
  // Non-finite values count as missing: an infinite intensity or size would
  // otherwise be recorded as an infinite saving.
  return typeof value === "number" && Number.isFinite(value) && value > 0;
}

function intensity_or_default(kgPerKwh: number | null | undefined): number {
  return positive(kgPerKwh) ? kgPerKwh : default_kg_per_kwh;
}

function horizon(years: number | null | undefined): number {
  return positive(years) ? Math.min(years, horizon_cap_years) : default_horizon_years;
}

/** kWh of keeping `gb` on a drive over the horizon. */
export function file_lifecycle_energy_kwh(gb: number, years?: number | null): number {
  if (!positive(gb)) return 0;
  return live_storage_kwh_per_gb_year * gb * horizon(years);
}

/** kg CO2 saved by deleting `gb`: the storage energy avoided plus the embodied share. */
export function file_deletion_co2_kg(
  gb: number,
  kgPerKwh?: number | null,
  years?: number | null,
): number {
  if (!positive(gb)) return 0;
  const live = file_lifecycle_energy_kwh(gb, years) * intensity_or_default(kgPerKwh);
  return live + embodied_kg_per_gb * gb;
}

const bytes_per_gib = 1024 ** 3;

/**
 * kg CO2 of files found by a scan and not yet removed: `file_deletion_co2_kg` of their size
 * with the default horizon. The one rule for every figure of cleanable files, so the cleaning
 * page, its stored summary and the dashboard agree.
 */
export function cleanable_co2_kg(bytes: number, kgPerKwh?: number | null): number {
  return file_deletion_co2_kg(bytes / bytes_per_gib, kgPerKwh);
}

/** kg CO2 saved by ending processes that held `mb` of memory. */
export function process_end_co2_kg(mb: number, kgPerKwh?: number | null): number {
  if (!positive(mb)) return 0;
  const gb = mb / 1024;
  const energy_kwh = (memory_power * gb * memory_hours) / 1000;
  return energy_kwh * intensity_or_default(kgPerKwh) + memory_embodied_kg_per_gb * gb;
}

export function startup_disable_co2_kg(): number {
  return startup_saving_kg;
}

/**
 * The years argument for a deleted file: whole days since it was modified over 365,
 * at least the floor. No readable date gives undefined, so the formula's default applies.
 */
export function deleted_file_years(
  modifiedMs: number | null | undefined,
  nowMs: number,
): number | undefined {
  if (typeof modifiedMs !== "number" || !Number.isFinite(modifiedMs)) return undefined;
  const days = Math.max(0, Math.floor((nowMs - modifiedMs) / ms_per_day));
  return Math.max(days / 365, minimum_deleted_file_years);
}

export type SavingSource = "clean" | "process" | "startup";

export interface CarbonSaving {
  source: SavingSource;
  co2GramsSaved: number;
  description: string;
  gridIntensity?: number;
  mbFreed?: number;
}

/** The description stored with a saving: the intensity used is appended when known. */
export function saving_description(saving: CarbonSaving): string {
  const gi = saving.gridIntensity;
  if (typeof gi === "number" && Number.isFinite(gi)) {
    return `${saving.description} | gi=${gi.toFixed(3)}`;
  }
  return saving.description;
}
