// Text formatters of the agent page. Numbers are grouped the British way (1,234).
import { is_recycle_bin_path } from "../../shell/format";
import type { AgentState } from "./agent_records";

const formats = new Map<number, Intl.NumberFormat>();

/** The number grouped, with exactly `decimals` digits after the point. */
export function fixed(value: number, decimals = 0): string {
  let format = formats.get(decimals);
  if (format === undefined) {
    format = new Intl.NumberFormat("en-GB", {
      minimumFractionDigits: decimals,
      maximumFractionDigits: decimals,
    });
    formats.set(decimals, format);
  }
  return format.format(value);
}

export interface ValueParts {
  value: string;
  unit: string;
}

function positive(value: number | null | undefined): value is number {
  return typeof value === "number" && Number.isFinite(value) && value > 0;
}

export function format_agent_co2(grams: number): string {
  const { value, unit } = agent_co2_parts(grams);
  return `${value} ${unit} CO2`;
}

export function agent_co2_parts(grams?: number | null): ValueParts {
  if (!positive(grams)) return { value: "0", unit: "g" };
  if (grams < 1000) return { value: fixed(grams), unit: "g" };
  return { value: fixed(grams / 1000, 2), unit: "kg" };
}

export function agent_energy_parts(kwh?: number | null): ValueParts {
  if (!positive(kwh)) return { value: "0", unit: "Wh" };
  if (kwh < 1) return { value: fixed(kwh * 1000), unit: "Wh" };
  return { value: fixed(kwh, 1), unit: "kWh" };
}

export function format_agent_energy(kwh: number): string {
  if (!positive(kwh)) return "0 kWh";
  const { value, unit } = agent_energy_parts(kwh);
  return `${value} ${unit}`;
}

function time_of(text: string | null | undefined): number | null {
  if (typeof text !== "string" || text === "") return null;
  const ms = Date.parse(text);
  return Number.isNaN(ms) ? null : ms;
}

const relative = new Intl.RelativeTimeFormat("en-GB", { numeric: "auto" });

const relative_steps: [limit: number, size: number, unit: Intl.RelativeTimeFormatUnit][] = [
  [60, 1, "second"],
  [3600, 60, "minute"],
  [86_400, 3600, "hour"],
  [2_592_000, 86_400, "day"],
  [31_536_000, 2_592_000, "month"],
];

/** "3 hours ago", "yesterday", "in 2 days"; "never" for a missing or unreadable time. */
export function format_relative_time(text: string | null | undefined, now = Date.now()): string {
  const ms = time_of(text);
  if (ms === null) return "never";
  const d = (ms - now) / 1000;
  // The unit follows the size of the difference, so the past is measured like the future.
  const size = Math.abs(d);
  const step = relative_steps.find(([limit]) => size < limit);
  const [, divisor, unit] = step ?? [0, 31_536_000, "year"];
  return relative.format(Math.round(d / divisor), unit);
}

const run_time = new Intl.DateTimeFormat("en-GB", {
  day: "numeric",
  month: "short",
  hour: "2-digit",
  minute: "2-digit",
});

/** "14 Dec, 19:05", or the empty text. */
export function format_run_timestamp(text: string | null | undefined): string {
  const ms = time_of(text);
  return ms === null ? "" : run_time.format(ms);
}

const hour_ms = 3_600_000;

export function next_scan_text(state: AgentState | null, now = Date.now()): string {
  if (state === null || state.schedule === "manual") return "On demand";
  const last = time_of(state.last_run);
  if (last === null) return "After first run";
  const due = last + (state.schedule === "daily" ? 24 : 168) * hour_ms;
  if (due <= now) return "now";
  const h = Math.round((due - now) / hour_ms);
  if (h < 24) return `in ${String(h)} ${h === 1 ? "hour" : "hours"}`;
  const d = Math.round(h / 24);
  return `in ${String(d)} ${d === 1 ? "day" : "days"}`;
}

const kib = 1024;
const mib = 1024 * kib;
const gib = 1024 * mib;

export function format_file_size(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 0) return "0 B";
  if (bytes >= gib) return `${fixed(bytes / gib, 2)} GB`;
  if (bytes >= mib) return `${fixed(bytes / mib, 1)} MB`;
  if (bytes >= kib) return `${fixed(bytes / kib)} KB`;
  return `${String(bytes)} B`;
}

export function format_file_co2(grams: number): string {
  if (!positive(grams)) return "<1 mg CO2";
  if (grams >= 1) return `${fixed(grams, 1)} g CO2`;
  const mg = grams * 1000;
  return mg >= 1 ? `${fixed(mg, 2)} mg CO2` : "<1 mg CO2";
}

export function file_reason_text(reason: string): string {
  const rest = reason.startsWith("Large file ") ? reason.slice("Large file ".length) : reason;
  const match = /(\d+)\s*days/.exec(rest);
  const days = match ? Number(match[1]) : 0;
  return days >= 365 ? `${rest} (${fixed(days / 365, 1)} years)` : rest;
}

/** Where a finding lies: its folder, or "Recycle Bin" for an item of the bin. */
export function file_location_text(path: string): string {
  if (is_recycle_bin_path(path)) return "Recycle Bin";
  const cut = Math.max(path.lastIndexOf("\\"), path.lastIndexOf("/"));
  return cut <= 0 ? path : path.slice(0, cut);
}

export function size_in_best_unit(kb: number): { value: number; unit: "KB" | "MB" | "GB" } {
  const one_decimal = (n: number) => Math.round(n * 10) / 10;
  if (kb >= 1_048_576) return { value: one_decimal(kb / 1_048_576), unit: "GB" };
  if (kb >= 1024) return { value: one_decimal(kb / 1024), unit: "MB" };
  return { value: kb, unit: "KB" };
}

/** "(1.1 years)" for an age above a year, else nothing. */
export function age_years_note(days: number): string | null {
  return days > 365 ? `(${fixed(days / 365, 1)} years)` : null;
}
