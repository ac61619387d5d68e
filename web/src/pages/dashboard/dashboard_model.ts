// The dashboard's figures, computed from what it reads; everything that depends on the
// time of day takes `now` so it can be checked at any moment.
import { local_date_text } from "../../hosted/dates";
import type { CountryPrice } from "../../model/prices";
import { cleanable_co2_kg } from "../../model/savings";
import { month_names } from "../../shell/format";
import { storage_keys, type ScanSummary } from "../../shell/window_events";

// ---- live impact

/** The four polled numbers: watts now and joules since local midnight, CPU and GPU. */
export interface LiveSample {
  cpuWatts: number;
  cpuJoules: number;
  gpuWatts: number;
  gpuJoules: number;
}

export function has_live_reading(sample: LiveSample | null): boolean {
  if (sample === null) return false;
  return sample.cpuWatts > 0 || sample.cpuJoules > 0 || sample.gpuWatts > 0 || sample.gpuJoules > 0;
}

export interface LiveFigures {
  /** Watts drawn now, CPU plus GPU. */
  watts: number;
  /** Grams of CO2 per hour at this draw. */
  gramsPerHour: number;
  /** Energy used today, kWh. */
  energyKwh: number;
  /** Grams of CO2 emitted today. */
  gramsToday: number;
}

/** The live figures at grid intensity `gPerKwh`. */
export function live_figures(sample: LiveSample, gPerKwh: number): LiveFigures {
  const watts = sample.cpuWatts + sample.gpuWatts;
  const energyKwh = (sample.cpuJoules + sample.gpuJoules) / 3_600_000;
  return {
    watts,
    gramsPerHour: (watts * gPerKwh) / 1000,
    energyKwh,
    gramsToday: energyKwh * gPerKwh,
  };
}

/** The number a host answer carries under `key`, 0 when it is missing or not a number. */
export function reading(answer: unknown, key: string): number {
  if (answer === null || typeof answer !== "object") return 0;
  const value = (answer as Record<string, unknown>)[key];
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

// ---- tip of the day

/** Day of the year, 1 on 1 January (whole days since local midnight of 31 December). */
export function day_of_year(now: Date): number {
  const start = Date.UTC(now.getFullYear(), 0, 0);
  const today = Date.UTC(now.getFullYear(), now.getMonth(), now.getDate());
  return Math.round((today - start) / 86_400_000);
}

export function tip_index(now: Date): number {
  return day_of_year(now) % 5;
}

/** Hours left in the day as the projection counts them: 24 minus the current hour. */
export function hours_left(now: Date): number {
  return Math.max(0, 24 - now.getHours());
}

/** Grams projected for the whole day: today's so far plus this rate for the hours left. */
export function projected_grams(live: LiveFigures, now: Date): number {
  return live.gramsToday + live.gramsPerHour * hours_left(now);
}

export function tip_of_the_day(live: LiveFigures, now: Date): string {
  const grams = projected_grams(live, now);
  switch (tip_index(now)) {
    case 0:
      return `At this rate, your laptop will emit about ${Math.round(grams)} g CO2 today.`;
    case 1:
      return `That is equivalent to driving about ${Math.round((grams / 170) * 1000)} meters in an average petrol car.`;
    case 2:
      return "Closing unused background apps could cut this by 10 to 30 percent.";
    case 3:
      return "Switching to Eco power mode on the Battery page typically saves 25 percent.";
    default:
      return "Your provider's energy tier directly shapes these numbers. See Insights for details.";
  }
}

// ---- greeting

interface ProfileNames {
  first_name?: string | null;
  full_name?: string | null;
}

interface UserNames {
  email?: string | null;
  user_metadata?: Record<string, unknown> | null;
}

function non_blank(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const text = value.trim();
  return text === "" ? null : text;
}

/**
 * The name the greeting uses: the profile's first name, else the first word of a full name
 * (the profile's, then the account's metadata), else none. A name guessed from the e-mail
 * address would greet a user whose profile says no name is set. `row` is undefined when the
 * profile request threw.
 */
export function greeting_name(
  user: UserNames,
  row: ProfileNames | null | undefined,
): string | null {
  if (row === undefined) return null;
  const first = non_blank(row?.first_name);
  if (first !== null) return first;
  const meta = user.user_metadata ?? {};
  const full =
    non_blank(row?.full_name) ??
    non_blank(meta.full_name) ??
    non_blank(meta.name) ??
    non_blank(meta.first_name);
  if (full !== null) return full.split(/\s+/)[0] ?? full;
  return null;
}

/** "Welcome" on the first visit, "Welcome back" after, with the name when there is one. */
export function greeting(name: string | null, returning: boolean): string {
  const words = returning ? "Welcome back" : "Welcome";
  return name === null ? words : `${words}, ${name}`;
}

// ---- the week and the streak

export interface WeekDay {
  /** The local calendar date, as the host names its snapshot and the row's `date`. */
  date: string;
  /** Its weekday in English short form. */
  label: string;
  grams: number;
}

interface StatsRow {
  date?: string | null;
  total_co2_grams?: number | null;
}

function local_day(now: Date, days_back: number): Date {
  // Noon keeps the arithmetic clear of daylight-saving jumps.
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() - days_back, 12);
}

/**
 * Today and the six days before it, today first. Days are keyed and labelled by the local
 * calendar, the one the host dates its snapshots by, so a value and its weekday agree at
 * any hour.
 */
export function weekly_series(rows: readonly StatsRow[], now: Date): WeekDay[] {
  const grams_by_date = new Map<string, number>();
  for (const row of rows) {
    if (typeof row.date !== "string") continue;
    if (grams_by_date.has(row.date)) continue; // the first row of a date counts
    grams_by_date.set(row.date, typeof row.total_co2_grams === "number" ? row.total_co2_grams : 0);
  }
  const days: WeekDay[] = [];
  for (let k = 0; k <= 6; k++) {
    const day = local_day(now, k);
    const date = local_date_text(day);
    days.push({
      date,
      label: day.toLocaleDateString("en-US", { weekday: "short" }),
      grams: grams_by_date.get(date) ?? 0,
    });
  }
  return days;
}

/** Days in a row, back from today, that have a row; at most 30. */
export function clean_streak(rows: readonly StatsRow[], now: Date): number {
  const dates = new Set(rows.map((r) => r.date));
  let streak = 0;
  while (streak < 30 && dates.has(local_date_text(local_day(now, streak)))) streak += 1;
  return streak;
}

// ---- savings

export interface SavingRow {
  date?: string | null;
  co2_grams_saved?: number | null;
  source?: string | null;
}

function grams_of(row: SavingRow): number {
  return typeof row.co2_grams_saved === "number" && Number.isFinite(row.co2_grams_saved)
    ? row.co2_grams_saved
    : 0;
}

function source_of(row: SavingRow): string {
  return typeof row.source === "string" ? row.source : "clean";
}

function is_file_cleaning(source: string): boolean {
  return source === "clean" || source === "file_cleanup";
}

export interface SavingsTotals {
  totalKg: number;
  yearToDateKg: number;
  fileCleaningKg: number;
}

export function savings_totals(rows: readonly SavingRow[], now: Date): SavingsTotals {
  const year = `${now.getFullYear()}-`;
  let total = 0;
  let ytd = 0;
  let files = 0;
  for (const row of rows) {
    const grams = grams_of(row);
    total += grams;
    if (typeof row.date === "string" && row.date.startsWith(year)) ytd += grams;
    if (is_file_cleaning(source_of(row))) files += grams;
  }
  return { totalKg: total / 1000, yearToDateKg: ytd / 1000, fileCleaningKg: files / 1000 };
}

/** Savings of one calendar month (`month` 0 to 11), kg. */
export function month_savings_kg(rows: readonly SavingRow[], year: number, month: number): number {
  const prefix = `${year}-${String(month + 1).padStart(2, "0")}`;
  let grams = 0;
  for (const row of rows) {
    if (typeof row.date === "string" && row.date.startsWith(prefix)) grams += grams_of(row);
  }
  return grams / 1000;
}

export type SourceKey = "files" | "apps" | "startup" | "other";

export const source_categories: readonly { key: SourceKey; label: string; color: string }[] = [
  { key: "files", label: "File Cleaning", color: "#1ECB77" },
  { key: "apps", label: "App Uninstalls", color: "#3B82F6" },
  { key: "startup", label: "Startup Programs", color: "#F59E0B" },
  { key: "other", label: "Other", color: "#8B5CF6" },
];

export type SavingsBySource = Record<SourceKey, number>;

export function no_savings_by_source(): SavingsBySource {
  return { files: 0, apps: 0, startup: 0, other: 0 };
}

export function savings_by_source(rows: readonly SavingRow[]): SavingsBySource {
  const grams = no_savings_by_source();
  for (const row of rows) {
    const source = source_of(row);
    const key: SourceKey = is_file_cleaning(source)
      ? "files"
      : source === "process" || source === "app_uninstall"
        ? "apps"
        : source === "startup"
          ? "startup"
          : "other";
    grams[key] += grams_of(row);
  }
  return {
    files: grams.files / 1000,
    apps: grams.apps / 1000,
    startup: grams.startup / 1000,
    other: grams.other / 1000,
  };
}

/** A category is shown from 0.05 kg. */
export const shown_source_minimum_kg = 0.05;

export interface ShownSource {
  key: SourceKey;
  label: string;
  color: string;
  kg: number;
}

export function shown_sources(by_source: SavingsBySource): ShownSource[] {
  return source_categories
    .map((c) => ({ ...c, kg: by_source[c.key] }))
    .filter((c) => c.kg >= shown_source_minimum_kg);
}

// ---- monthly progress

export interface MonthChoice {
  month: number;
  year: number;
}

/** Two months before the current one, in that month's own year. */
export function default_first_month(now: Date): MonthChoice {
  const d = new Date(now.getFullYear(), now.getMonth() - 2, 1);
  return { month: d.getMonth(), year: d.getFullYear() };
}

export const chooser_years: readonly number[] = [2025, 2026];

export interface MonthColumn {
  name: string;
  month: number;
  year: number;
  actualKg: number;
  targetKg: number;
  current: boolean;
}

/** The chosen month and the two after it, going on into the next year after December. */
export function month_columns(
  first: MonthChoice,
  rows: readonly SavingRow[],
  targetKg: number,
  now: Date,
): MonthColumn[] {
  const columns: MonthColumn[] = [];
  for (let i = 0; i < 3; i++) {
    const month = (first.month + i) % 12;
    const year = first.year + Math.floor((first.month + i) / 12);
    columns.push({
      name: month_names[month] ?? "",
      month,
      year,
      actualKg: month_savings_kg(rows, year, month),
      targetKg,
      current: month === now.getMonth() && year === now.getFullYear(),
    });
  }
  return columns;
}

/** The bars' scale: the largest value of the three months, at least 0.1. */
export function month_scale(columns: readonly MonthColumn[]): number {
  return Math.max(0.1, ...columns.flatMap((c) => [c.actualKg, c.targetKg]));
}

export function month_bar_px(value: number, scale: number): number {
  return Math.max(4, (value / scale) * 120);
}

export function week_bar_px(grams: number, scale: number): number {
  return Math.max(8, (grams / scale) * 80);
}

/**
 * The week as the chart draws it: oldest day at the left and today at the right, as the
 * activity page draws its week, with today at least what the live counters say was emitted so
 * far (today's row reaches the service only later). `days` runs from today back.
 */
export function chart_week(days: readonly WeekDay[], today_grams: number | null): WeekDay[] {
  return days
    .map((d, i) =>
      i === 0 && today_grams !== null && today_grams > d.grams ? { ...d, grams: today_grams } : d,
    )
    .reverse();
}

/** A bar's figure: kilograms with two decimals, grams where that would read 0.00 kg. */
export function week_bar_label(grams: number): string {
  if (grams <= 0) return "—";
  if (grams < 5) return `${grams.toFixed(1)}g`;
  return `${(grams / 1000).toFixed(2)}kg`;
}

export function week_scale(days: readonly WeekDay[]): number {
  return Math.max(1, ...days.map((d) => d.grams));
}

// ---- savings cards

/** kWh saved by file cleaning at the effective intensity (kg CO2/kWh) the savings used. */
export function energy_saved_kwh(fileCleaningKg: number, kgPerKwh: number): number {
  return fileCleaningKg > 0 ? fileCleaningKg / kgPerKwh : 0;
}

/** Whole kWh with grouping from 100, one decimal from 1, else two decimals. */
export function format_energy_saved(kwh: number, locale?: string): string {
  if (kwh >= 100) return Math.round(kwh).toLocaleString(locale);
  if (kwh >= 1) return kwh.toFixed(1);
  return kwh.toFixed(2);
}

export function energy_hint(price: CountryPrice, kgPerKwh: number): string {
  return (
    `Calculated from your CO2 savings using your grid intensity (${price.countryName}: ` +
    `${kgPerKwh.toFixed(3)} kgCO2/kWh). Represents the electricity you would have otherwise ` +
    "consumed. See Insights > Methodology for the full calculation."
  );
}

export function expenses_hint(price: CountryPrice): string {
  return (
    "Energy saved × your country's average electricity price " +
    `(${price.currencySymbol}${price.pricePerKwh}/kWh in ${price.countryName}). Represents the ` +
    "money you would have otherwise spent on electricity. See Insights > Methodology for the " +
    "full calculation."
  );
}

// ---- last scan

export interface ScanCards {
  size: string;
  co2: string;
  files: string;
}

const no_value = "—";

function section_number(section: unknown, key: string): number {
  return reading(section, key);
}

/**
 * The three scan figures, or "—" for each without a scan summary. The CO2 is priced from the
 * size found by the same rule and intensity as the cleaning page's, not taken from the summary.
 */
export function scan_cards(
  scan: Partial<ScanSummary> | null,
  kgPerKwh: number,
  locale?: string,
): ScanCards {
  const summary: unknown = scan?.summary;
  if (summary === null || typeof summary !== "object") {
    return { size: no_value, co2: no_value, files: no_value };
  }
  const sections = ["quick_wins", "personal", "system"].map(
    (k) => (summary as Record<string, unknown>)[k],
  );
  const bytes = sections.reduce((n: number, s) => n + section_number(s, "total_size"), 0);
  const kg = cleanable_co2_kg(bytes, kgPerKwh);
  const files = reading(scan, "total_files");
  const gb = bytes / 1024 ** 3;
  return {
    size: `${gb.toLocaleString(locale, { minimumFractionDigits: 1, maximumFractionDigits: 1 })} GB`,
    co2: `${kg.toFixed(1)} kg`,
    files: files.toLocaleString(locale),
  };
}

export { no_value };

const short_months = [
  "Jan",
  "Feb",
  "Mar",
  "Apr",
  "May",
  "Jun",
  "Jul",
  "Aug",
  "Sep",
  "Oct",
  "Nov",
  "Dec",
] as const;

/** "Last scanned: 5 Mar 2025, 14:07" in local time, or "No scan data yet". */
export function last_scanned_text(timestamp: string | null): string {
  const at = timestamp === null ? null : new Date(timestamp);
  if (at === null || Number.isNaN(at.getTime())) return "No scan data yet";
  const two = (n: number) => String(n).padStart(2, "0");
  return (
    `Last scanned: ${at.getDate()} ${short_months[at.getMonth()] ?? ""} ${at.getFullYear()}, ` +
    `${two(at.getHours())}:${two(at.getMinutes())}`
  );
}

// ---- local storage

function parsed(key: string): unknown {
  try {
    const raw = localStorage.getItem(key);
    return raw === null ? null : (JSON.parse(raw) as unknown);
  } catch {
    return null;
  }
}

/** The stored onboarding country, or null. */
export function stored_country(): string | null {
  const data = parsed(storage_keys.onboardingData) as { location?: { country?: unknown } } | null;
  const country = data?.location?.country;
  return typeof country === "string" && country.trim() !== "" ? country : null;
}

export { default_monthly_target_kg, monthly_target_kg } from "../../model/monthly_target";

/** The last scan's summary, or null when none is stored or it does not parse. */
export function stored_last_scan(): Partial<ScanSummary> | null {
  const value = parsed(storage_keys.lastScanData);
  return value !== null && typeof value === "object" ? value : null;
}
