// The apps page's model: lifetime and live figures, formats, sorting and the pager.
import { file_deletion_co2_kg, file_lifecycle_energy_kwh } from "../../model/savings";

export interface InstalledApp {
  name: string;
  publisher?: string | null;
  install_date?: string | null;
  size_kb?: number | null;
  uninstall_string?: string | null;
  is_msix_uninstall?: boolean;
  // "user_app", "system_app" or "runtime"; a kind this page does not know counts as a user app.
  app_kind?: string;
  window_avg_mw?: number | null;
  window_cpu_seconds?: number | null;
  window_size_seconds?: number | null;
}

export interface Lifetime {
  kwh: number;
  kg: number;
}

export const rows_per_page = 30;
export const poll_ms = 10_000;
export const repoll_ms = 3000;
export const repoll_loads = 5;

export const live_note =
  "Average over the last 60 seconds (or however long the page has been open, up to 60s).";

const ms_per_year = 365.25 * 24 * 3600 * 1000;

/** YYYYMMDD as a local calendar date, or null. */
export function parse_install_date_text(text: string | null | undefined): Date | null {
  if (typeof text !== "string" || text.length !== 8 || !/^\d{8}$/.test(text)) return null;
  const year = Number(text.slice(0, 4));
  const month = Number(text.slice(4, 6));
  const day = Number(text.slice(6, 8));
  if (year < 1990 || month < 1 || month > 12 || day < 1 || day > 31) return null;
  return new Date(year, month - 1, day);
}

export function app_age_years(text: string | null | undefined, now = Date.now()): number | null {
  const date = parse_install_date_text(text);
  if (!date) return null;
  const years = (now - date.getTime()) / ms_per_year;
  return years > 0 ? years : null;
}

export function lifetime_figures(
  apps: readonly InstalledApp[],
  gPerKwh: number,
  now = Date.now(),
): Map<string, Lifetime> {
  const out = new Map<string, Lifetime>();
  for (const app of apps) {
    const gb = (app.size_kb ?? 0) / 1_048_576;
    const years = app_age_years(app.install_date, now);
    out.set(app.name, {
      kwh: file_lifecycle_energy_kwh(gb, years),
      kg: file_deletion_co2_kg(gb, gPerKwh / 1000, years),
    });
  }
  return out;
}

export function cpu_seconds(app: InstalledApp): number {
  return typeof app.window_cpu_seconds === "number" ? app.window_cpu_seconds : 0;
}

export function is_live(app: InstalledApp): boolean {
  return cpu_seconds(app) > 0 && typeof app.window_avg_mw === "number" && app.window_avg_mw > 0;
}

export function grams_per_hour_from_mw(mw: number, gPerKwh: number): number {
  return (mw / 1_000_000) * gPerKwh;
}

function positive(v: number | null | undefined): v is number {
  return typeof v === "number" && Number.isFinite(v) && v > 0;
}

export function format_live_mw(mw: number | null | undefined): string {
  if (!positive(mw)) return "-";
  if (mw < 10) return mw.toFixed(1);
  return Math.round(mw).toLocaleString();
}

export function format_live_grams(g: number | null | undefined): string {
  if (!positive(g)) return "-";
  return g < 1 ? g.toFixed(3) : g.toFixed(1);
}

export function format_app_size(kb: number | null | undefined): string {
  if (!positive(kb)) return "Unknown";
  if (kb < 1024) return `${String(kb)} KB`;
  const mb = kb / 1024;
  if (mb < 1024) return `${mb.toFixed(1)} MB`;
  return `${(mb / 1024).toFixed(2)} GB`;
}

export function install_date_label(text: string | null | undefined): string {
  if (!text) return "Not available";
  if (/^\d{8}$/.test(text)) return `${text.slice(6, 8)}-${text.slice(4, 6)}-${text.slice(2, 4)}`;
  return text;
}

export function format_lifetime_energy(kwh: number): string {
  if (!positive(kwh)) return "0 mWh";
  const m = kwh * 1_000_000;
  if (m >= 10) return `${String(Math.round(m))} mWh`;
  if (m >= 1) return `${m.toFixed(1)} mWh`;
  return `${m.toFixed(2)} mWh`;
}

export function format_lifetime_co2(kg: number): string {
  if (!positive(kg)) return "0 gCO2";
  if (kg < 1) return `${String(Math.round(kg * 1000))} gCO2`;
  return `${kg.toFixed(2)} kgCO2`;
}

export type AppSortKey =
  "name" | "size" | "energy" | "emissions" | "lifetime_energy" | "lifetime_co2" | "date";

const collator = new Intl.Collator(undefined, { sensitivity: "base" });

export function app_rows(
  apps: readonly InstalledApp[],
  search: string,
  key: AppSortKey,
  ascending: boolean,
  lifetime: Map<string, Lifetime>,
): InstalledApp[] {
  const needle = search.trim().toLowerCase();
  const kept =
    needle === ""
      ? [...apps]
      : apps.filter(
          (a) =>
            a.name.toLowerCase().includes(needle) ||
            (a.publisher ?? "").toLowerCase().includes(needle),
        );
  const sign = ascending ? 1 : -1;
  const by_name = (a: InstalledApp, b: InstalledApp) => collator.compare(a.name, b.name);
  return kept.sort((a, b) => {
    switch (key) {
      case "name":
        return sign * by_name(a, b);
      case "size":
        return sign * ((a.size_kb ?? 0) - (b.size_kb ?? 0));
      case "energy":
      case "emissions": {
        const ia = cpu_seconds(a) > 0;
        const ib = cpu_seconds(b) > 0;
        // Apps without CPU use stay at the bottom, A to Z, in either direction.
        if (ia !== ib) return ia ? -1 : 1;
        if (!ia) return by_name(a, b);
        return sign * (cpu_seconds(a) - cpu_seconds(b));
      }
      case "lifetime_energy":
        return sign * ((lifetime.get(a.name)?.kwh ?? 0) - (lifetime.get(b.name)?.kwh ?? 0));
      case "lifetime_co2":
        return sign * ((lifetime.get(a.name)?.kg ?? 0) - (lifetime.get(b.name)?.kg ?? 0));
      case "date":
        return sign * collator.compare(a.install_date ?? "", b.install_date ?? "");
    }
  });
}

export function page_count(rows: number): number {
  return Math.max(1, Math.ceil(rows / rows_per_page));
}

/** The page numbers (from 1) to show, with "..." where shown pages are not adjacent. */
export function page_buttons(current: number, pages: number): (number | "...")[] {
  const shown = new Set<number>();
  if (pages <= 7) {
    for (let i = 0; i < pages; i++) shown.add(i);
  } else {
    for (const p of [0, pages - 1, current - 1, current, current + 1]) shown.add(p);
    if (current <= 2) {
      shown.add(1);
      shown.add(2);
    }
    if (current >= pages - 3) {
      shown.add(pages - 3);
      shown.add(pages - 2);
    }
  }
  const sorted = [...shown].filter((p) => p >= 0 && p < pages).sort((a, b) => a - b);
  const out: (number | "...")[] = [];
  sorted.forEach((p, i) => {
    const before = sorted[i - 1];
    if (before !== undefined && p - before > 1) out.push("...");
    out.push(p + 1);
  });
  return out;
}

export function top_energy_users(apps: readonly InstalledApp[]): InstalledApp[] {
  return apps
    .filter((a) => cpu_seconds(a) > 0)
    .sort((a, b) => cpu_seconds(b) - cpu_seconds(a))
    .slice(0, 5);
}

/** How long after the page opened its usage window is promised ("within 5 seconds"). */
export const usage_window_due_ms = 5000;

/**
 * The panel's subtitle and its text when no app is listed. `overdue`: a list asked for after
 * the promised time still had no usage window, so the host has none to give (no processor power
 * figure, or no app it can match to its processes) and waiting is no use.
 */
export function top_users_subtitle(
  apps: readonly InstalledApp[],
  overdue = false,
): {
  subtitle: string;
  empty: string;
} {
  const w = apps.reduce((m, a) => Math.max(m, a.window_size_seconds ?? 0), 0);
  const s = String(Math.round(w));
  const subtitle =
    w >= 60
      ? "Apps that used the most CPU in the last minute"
      : w >= 30
        ? `Apps that used the most CPU in the last ${s}s`
        : `Apps that used the most CPU since you opened this page (${s}s of data)`;
  const empty =
    w > 0
      ? `No apps have used measurable CPU in the last ${s} seconds.`
      : overdue
        ? "Usage data is not available for your installed apps on this device."
        : "Building usage history... data appears within 5 seconds.";
  return { subtitle, empty };
}
