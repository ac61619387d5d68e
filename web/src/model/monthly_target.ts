// The monthly CO2 target the person sets in settings and the dashboard measures against.
import { storage_keys } from "../shell/window_events";

export const default_monthly_target_kg = 10;

/** The monthly CO2 target in kg; 10 when missing or not a number. */
export function monthly_target_kg(): number {
  const raw = localStorage.getItem(storage_keys.monthlyCo2Target);
  if (raw === null) return default_monthly_target_kg;
  const value = Number.parseFloat(raw);
  return Number.isFinite(value) ? value : default_monthly_target_kg;
}
