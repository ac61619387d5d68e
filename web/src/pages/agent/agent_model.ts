// The agent page's model: findings as rows and sections, the file filter's units, the
// recommendations from the system summary and the lines of the lifetime card.
import type { EffectiveGridIntensity } from "../../model/grid_intensity";
import { capitalize, month_names } from "../../shell/format";
import type { TabId } from "../../shell/tabs";
import { format_modified_date, is_recycle_bin_path } from "../../shell/format";
import {
  file_location_text,
  file_reason_text,
  fixed,
  format_agent_co2,
  format_file_co2,
  format_file_size,
  size_in_best_unit,
} from "./agent_format";
import type {
  AgentScanResult,
  AgentState,
  AgentSystemSummary,
  FileFilter,
  PageField,
} from "./agent_records";

export const agent_scan_steps = [
  "Scanning files...",
  "Checking startup programs...",
  "Analyzing background processes...",
  "Reading system health...",
  "Compiling findings...",
] as const;

/** The shown progress of a run `elapsed_ms` after its start: eases out to 90 in 6 s. */
export function run_progress(elapsed_ms: number): number {
  const t = elapsed_ms / 6000;
  return t >= 1 ? 90 : (1 - (1 - t) ** 3) * 90;
}

export { run_error_text } from "../../shell/agent_run_relay";

function plural(count: number, word: string): string {
  return `${fixed(count)} ${count === 1 ? word : `${word}s`}`;
}

export function pending_count(latest: AgentScanResult | null): number {
  if (latest === null) return 0;
  return latest.files.length + latest.startup.length + latest.processes.length;
}

/**
 * The CO2 of the findings still pending: the run's total (the sum of its findings) less what
 * has been acted on, so the figure drops with the count beside it.
 */
export function reclaimable_g(latest: AgentScanResult): number {
  const findings = [...latest.files, ...latest.startup, ...latest.processes];
  return findings.reduce((n, f) => n + (Number.isFinite(f.co2_savings_g) ? f.co2_savings_g : 0), 0);
}

/**
 * The preview tile's first line: the host composes it from the recorded run, which does not
 * know what was acted on since, so with the run's findings on the page their count is used.
 */
export function tile_line_1(host_line: string, kind: string, pending: number | null): string {
  if (kind !== "ready" || pending === null) return host_line;
  return pending === 0 ? "All clear" : `${pending_line(pending)} ready to clean`;
}

export function pending_line(count: number): string {
  return plural(count, "item");
}

/**
 * The month of the first recorded run, with its year once it is a year or more back; null when
 * the host does not know it (the history holds only the last runs, so it cannot tell).
 */
function first_run_month(state: AgentState, now: Date): string | null {
  const first = typeof state.first_run === "string" ? Date.parse(state.first_run) : Number.NaN;
  if (Number.isNaN(first)) return null;
  const date = new Date(first);
  const name = month_names[date.getMonth()] ?? "";
  const back = (now.getFullYear() - date.getFullYear()) * 12 + now.getMonth() - date.getMonth();
  return back >= 0 && back < 12 ? name : `${name} ${String(date.getFullYear())}`;
}

/**
 * The "Findings pending" card: the latest result seen on this page, else the record's last run.
 * A run's findings live only in the page, so after a restart the last run still counts as
 * pending (as the preview tile says) rather than as "All clear".
 */
export function pending_card(
  latest: AgentScanResult | null,
  state: AgentState | null,
): { count: number; line: string } {
  if (latest !== null) {
    const grams = reclaimable_g(latest);
    return {
      count: pending_count(latest),
      line: grams > 0 ? `${format_agent_co2(grams)} reclaimable · review below` : "All clear",
    };
  }
  const last = state?.history.at(-1);
  if (last === undefined || !(last.candidate_count > 0)) return { count: 0, line: "All clear" };
  return {
    count: last.candidate_count,
    line:
      last.total_co2_savings_g > 0
        ? `${format_agent_co2(last.total_co2_savings_g)} reclaimable · run the agent to review`
        : "Run the agent to review",
  };
}

/** The lifetime card's activity line, and whether the agent has run at all. */
export function activity_line(
  state: AgentState | null,
  now: Date = new Date(),
): { active: boolean; text: string } {
  const runs = state?.lifetime_runs ?? 0;
  if (state === null || !(runs > 0)) {
    return { active: false, text: "Agent ready · run your first scan" };
  }
  const month = first_run_month(state, now);
  const since = month === null ? "" : ` since ${month}`;
  return { active: true, text: `Agent active · ${plural(runs, "run")}${since}` };
}

export interface IntensityLine {
  text: string;
  link: string | null;
}

export function intensity_line(intensity: EffectiveGridIntensity): IntensityLine {
  const g = fixed(Math.round(intensity.gPerKwh));
  const country = intensity.countryName ?? "";
  if (intensity.dataQuality === "global_default") {
    return { text: `Based on global default (${g} g CO2/kWh) · `, link: "set your country" };
  }
  if (intensity.dataQuality === "country_average") {
    return {
      text: `Based on ${country} grid average (${g} g CO2/kWh) · `,
      link: "set your provider for accuracy",
    };
  }
  return {
    text: `Based on ${intensity.provider ?? ""} (Tier ${intensity.tier ?? ""} in ${country}) · ${g} g CO2/kWh`,
    link: null,
  };
}

export function schedule_line(state: AgentState | null, relative: string): string {
  if (state?.last_run == null) return "Never run yet";
  return `${capitalize(state.schedule)} schedule · last run ${relative}`;
}

// ---- Findings -------------------------------------------------------------------------------

export type FindingAction = "bin" | "erase" | "disable" | "close";

export interface FindingRowData {
  key: string;
  primary: string;
  secondary: string[];
  tertiary?: string;
  actionLabel: string;
  action: FindingAction;
  /** What the action's command is given: the path, the entry's registry name or the pid. */
  target: string | number;
}

export function file_rows(files: AgentScanResult["files"]): FindingRowData[] {
  return files.map((f) => {
    const erase = is_recycle_bin_path(f.path);
    return {
      key: f.path,
      primary: f.name,
      secondary: [
        format_file_size(f.size_bytes),
        format_file_co2(f.co2_savings_g),
        `Last modified ${format_modified_date(f.last_modified)}`,
        file_reason_text(f.reason),
      ],
      tertiary: file_location_text(f.path),
      actionLabel: erase ? "Delete permanently" : "Move to bin",
      action: erase ? "erase" : "bin",
      target: f.path,
    };
  });
}

export function startup_rows(entries: AgentScanResult["startup"]): FindingRowData[] {
  return entries.map((s) => ({
    key: s.name,
    primary: s.name,
    secondary: [s.reason, `${format_agent_co2(s.co2_savings_g)} discoverable`],
    actionLabel: "Disable",
    action: "disable",
    target: s.raw_name,
  }));
}

export function process_rows(processes: AgentScanResult["processes"]): FindingRowData[] {
  return processes.map((p) => ({
    key: String(p.pid),
    primary: p.name,
    secondary: [
      `${fixed(p.cpu_percent, 1)}% CPU`,
      `${String(p.ram_mb)} MB RAM`,
      `~${fixed(p.watts, 1)} W`,
      `${format_agent_co2(p.co2_savings_g)} discoverable`,
    ],
    actionLabel: "Close",
    action: "close",
    target: p.pid,
  }));
}

export interface SectionFigures {
  count: number;
  co2: number;
  kwh: number;
}

function sum<T>(items: readonly T[], value: (item: T) => number): number {
  return items.reduce((total, item) => total + value(item), 0);
}

/** This page's own estimates per section (0.001 kWh per GiB of files, 8 hours of a process). */
export function section_figures(latest: AgentScanResult): {
  files: SectionFigures;
  startup: SectionFigures;
  processes: SectionFigures;
} {
  const { files, startup, processes } = latest;
  return {
    files: {
      count: files.length,
      co2: sum(files, (f) => f.co2_savings_g),
      kwh: (sum(files, (f) => f.size_bytes) / 1_073_741_824) * 0.001,
    },
    startup: {
      count: startup.length,
      co2: sum(startup, (s) => s.co2_savings_g),
      kwh: startup.length * 0.027,
    },
    processes: {
      count: processes.length,
      co2: sum(processes, (p) => p.co2_savings_g),
      kwh: (sum(processes, (p) => p.watts) * 8) / 1000,
    },
  };
}

export function section_title(title: string, count: number | null): string {
  return count === null ? title : `${title} · ${plural(count, "item")}`;
}

export function section_right_text(
  count: number | null,
  co2: number | null,
  kwh: number | null,
  given: string | null,
  energy: (kwh: number) => string,
): string | null {
  if (given !== null) return given;
  if (count === 0) return "All clear";
  if (co2 !== null && kwh !== null) return `${format_agent_co2(co2)} · ${energy(kwh)}`;
  return null;
}

/** The right-hand text of an empty "Files" section. */
export function filter_summary(state: AgentState | null): string {
  if (state === null) return "All clear";
  const { folders, min_size_kb, min_age_days } = state.file_filter;
  if (folders.length === 0) return "No folders configured";
  const size = size_in_best_unit(min_size_kb);
  return `0 items match · ${String(folders.length)} folders, ≥${String(size.value)} ${size.unit}, ≥${String(min_age_days)} days`;
}

export const rows_per_page = 10;

export function page_count(rows: number): number {
  return Math.max(1, Math.ceil(rows / rows_per_page));
}

// ---- File filter ----------------------------------------------------------------------------

export type SizeUnit = "KB" | "MB" | "GB";

export const size_units: Record<SizeUnit, { kb: number; max: number }> = {
  KB: { kb: 1, max: 1000 },
  MB: { kb: 1024, max: 1000 },
  GB: { kb: 1_048_576, max: 10 },
};

function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

/** The number the size control shows for `min_size_kb` in `unit`. */
export function shown_size(min_size_kb: number, unit: SizeUnit): number {
  const { kb, max } = size_units[unit];
  const n = Math.round(min_size_kb / kb);
  return clamp(Number.isFinite(n) ? n : 1, 1, max);
}

/** A typed or slid size in `unit` as KB, or null when the text is no number. */
export function typed_size_kb(text: string, unit: SizeUnit): number | null {
  const n = whole_number(text);
  if (n === null) return null;
  const { kb, max } = size_units[unit];
  return clamp(n, 1, max) * kb;
}

export const min_age_days = 7;
export const max_age_days = 730;

export function typed_age_days(text: string): number | null {
  const n = whole_number(text);
  return n === null ? null : clamp(n, min_age_days, max_age_days);
}

function whole_number(text: string): number | null {
  const trimmed = text.trim();
  if (!/^[-+]?\d+(\.\d*)?$/.test(trimmed)) return null;
  return Math.trunc(Number(trimmed));
}

/** The shown number and KB after choosing another unit for the minimum size. */
export function convert_min_size_unit(
  v: number,
  from: SizeUnit,
  to: SizeUnit,
  kb: number,
): { value: number; kb: number } {
  if (from === to) return { value: v, kb };
  const target = size_units[to];
  if (target.kb > size_units[from].kb && Number.isFinite(v) && v >= 1 && v <= target.max) {
    return { value: v, kb: v * target.kb };
  }
  const n = clamp(Math.round(kb / target.kb), 1, target.max);
  return { value: n, kb: n * target.kb };
}

export function with_folder(filter: FileFilter, folder: string): FileFilter | null {
  if (folder === "" || filter.folders.includes(folder)) return null;
  return { ...filter, folders: [...filter.folders, folder] };
}

export function without_folder(filter: FileFilter, folder: string): FileFilter {
  return { ...filter, folders: filter.folders.filter((f) => f !== folder) };
}

// ---- The page's copy of the record ------------------------------------------------------------

const page_fields: readonly PageField[] = [
  "schedule",
  "trust_files",
  "trust_startup",
  "trust_processes",
  "trust_system",
  "file_filter",
];

/**
 * A record from the host as the page should show it: the host's fields from `host`, the fields
 * this page edits from `shown` (the page's latest choices, which may still be on their way),
 * except those listed in `from_host`.
 */
export function adopt_host_record(
  host: AgentState,
  shown: AgentState | null,
  from_host: readonly PageField[] = [],
): AgentState {
  if (shown === null) return host;
  const next: AgentState = { ...host };
  for (const field of page_fields) {
    if (!from_host.includes(field)) (next as Record<string, unknown>)[field] = shown[field];
  }
  return next;
}

// ---- System health --------------------------------------------------------------------------

export type RecommendationAction =
  { kind: "focus_processes" } | { kind: "navigate"; tab: TabId } | { kind: "restart" };

export interface AgentRecommendation {
  key: string;
  title: string;
  reason: string;
  action: RecommendationAction;
  actionLabel: string;
}

export function agent_recommendations(s: AgentSystemSummary): AgentRecommendation[] {
  const list: AgentRecommendation[] = [];
  if (s.ram_band !== "healthy") {
    list.push({
      key: "ram",
      title: "Memory pressure",
      reason: `RAM usage at ${s.ram_used_percent.toFixed(0)}%`,
      action: { kind: "focus_processes" },
      actionLabel: "Close memory-heavy apps",
    });
  }
  if (s.disk_band !== "healthy") {
    list.push({
      key: "disk",
      title: "Disk almost full",
      reason: `Storage at ${s.disk_used_percent.toFixed(0)}%`,
      action: { kind: "navigate", tab: "clean" },
      actionLabel: "Free disk space",
    });
  }
  if (s.cpu_temp_c != null && s.cpu_temp_c > 80) {
    list.push({
      key: "cpu",
      title: "CPU running hot",
      reason: `Processor at ${s.cpu_temp_c.toFixed(0)}°C (target below 80°C)`,
      action: { kind: "focus_processes" },
      actionLabel: "Close heavy processes",
    });
  }
  if (s.uptime_band !== "healthy") {
    list.push({
      key: "uptime",
      title: "Long uptime",
      reason: `Running for ${(s.uptime_hours / 24).toFixed(1)} days. Restart clears caches and stuck memory.`,
      action: { kind: "restart" },
      actionLabel: "Restart now",
    });
  }
  if (s.battery_health_percent != null && s.battery_health_percent < 70) {
    list.push({
      key: "battery",
      title: "Battery wear detected",
      reason: `Battery at ${s.battery_health_percent.toFixed(0)}% of design capacity`,
      action: { kind: "navigate", tab: "battery" },
      actionLabel: "View battery details",
    });
  }
  return list;
}

export interface HealthTile {
  label: string;
  value: string;
}

export function health_tiles(s: AgentSystemSummary): HealthTile[] {
  const tiles: HealthTile[] = [
    { label: "RAM", value: `${s.ram_used_percent.toFixed(1)}%` },
    { label: "Disk", value: `${s.disk_used_percent.toFixed(1)}%` },
    { label: "Uptime", value: `${s.uptime_hours.toFixed(1)} h` },
  ];
  if (s.cpu_temp_c != null)
    tiles.push({ label: "CPU temp", value: `${s.cpu_temp_c.toFixed(0)} °C` });
  if (s.battery_health_percent != null) {
    tiles.push({ label: "Battery", value: `${s.battery_health_percent.toFixed(0)}%` });
  }
  return tiles;
}
