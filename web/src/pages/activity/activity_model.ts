// What the activity page computes from the host's answers: process groups, the startup
// list, power and emissions per group, and the week's uptime chart.
import { local_date_text } from "../../hosted/dates";
import { startup_recommendation } from "../../shell/activity_tables";

export interface ProcessGroup {
  name: string;
  totalMemoryMB: number;
  totalCpuSeconds: number;
  cpuPercent: number;
  count: number;
  pids: number[];
  hasWindow: boolean;
  windowTitle: string;
  path: string;
  company: string;
  productName: string;
  displayName: string | null;
  safety: string | null;
}

export interface GroupedProcesses {
  apps: ProcessGroup[];
  background: ProcessGroup[];
}

export const excluded_process_names: ReadonlySet<string> = new Set([
  "memory compression",
  "system",
  "registry",
  "secure system",
  "idle",
  "smss",
  "csrss",
  "wininit",
  "services",
  "lsass",
]);

export const known_app_words: readonly string[] = [
  "chrome",
  "firefox",
  "msedge",
  "explorer",
  "code",
  "spotify",
  "discord",
  "slack",
  "teams",
  "brave",
  "opera",
  "telegram",
  "whatsapp",
  "notion",
  "figma",
  "steam",
  "obs",
  "vlc",
  "cursor",
  "windsurf",
  "terminal",
  "windowsterminal",
  "powershell",
  "cmd",
];

type Row = Record<string, unknown>;

/** An array as it is, another value as a one-element list; unreadable or empty text gives []. */
function parse_list(text: unknown): Row[] {
  let value: unknown = text;
  if (typeof text === "string") {
    if (text.trim() === "") return [];
    try {
      value = JSON.parse(text);
    } catch {
      return [];
    }
  }
  if (value === null || value === undefined) return [];
  const list = Array.isArray(value) ? (value as unknown[]) : [value];
  return list.filter((v): v is Row => typeof v === "object" && v !== null);
}

function num(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function by_memory_desc(a: ProcessGroup, b: ProcessGroup): number {
  return b.totalMemoryMB - a.totalMemoryMB;
}

function split(groups: Iterable<ProcessGroup>): GroupedProcesses {
  const kept = [...groups].filter((g) => !excluded_process_names.has(g.name.toLowerCase()));
  return {
    apps: kept.filter((g) => g.hasWindow).sort(by_memory_desc),
    background: kept.filter((g) => !g.hasWindow).sort(by_memory_desc),
  };
}

function strip_exe(name: string): string {
  return name.replace(/\.exe$/i, "");
}

/** `get_detailed_processes`: one group per name and window kind; CPU share of the uptime. */
export function group_detailed_processes(answer: unknown, uptimeSeconds: number): GroupedProcesses {
  const groups = new Map<string, ProcessGroup>();
  for (const p of parse_list(answer)) {
    const raw_name = typeof p.Name === "string" && p.Name !== "" ? p.Name : "unknown";
    const has_window = p.HasWindow === true;
    const key = `${raw_name.toLowerCase()}${has_window ? "_app" : "_bg"}`;
    const group = groups.get(key);
    if (!group) {
      groups.set(key, {
        name: strip_exe(raw_name),
        totalMemoryMB: num(p.MemoryMB),
        totalCpuSeconds: num(p.CpuSeconds),
        cpuPercent: 0,
        count: 1,
        pids: [num(p.Id)],
        hasWindow: has_window,
        windowTitle: text(p.WindowTitle),
        path: text(p.Path),
        company: text(p.Company),
        productName: text(p.ProductName),
        displayName: text(p.DisplayName) === "" ? null : text(p.DisplayName),
        safety: text(p.Safety) === "" ? null : text(p.Safety),
      });
      continue;
    }
    group.totalMemoryMB += num(p.MemoryMB);
    group.totalCpuSeconds += num(p.CpuSeconds);
    group.count += 1;
    group.pids.push(num(p.Id));
    if (p.Safety === "Mandatory") group.safety = "Mandatory";
  }
  const divisor = uptimeSeconds > 0 ? uptimeSeconds : 1;
  for (const g of groups.values()) {
    g.cpuPercent = Math.min((g.totalCpuSeconds / divisor) * 100, 100);
  }
  return split(groups.values());
}

/** `get_live_processes`: one group per name; applications guessed from known words. */
export function group_live_processes(answer: unknown): GroupedProcesses {
  const groups = new Map<string, ProcessGroup>();
  for (const p of parse_list(answer)) {
    const name = typeof p.name === "string" && p.name !== "" ? strip_exe(p.name) : "unknown";
    const key = name.toLowerCase();
    const group = groups.get(key);
    if (!group) {
      groups.set(key, {
        name,
        totalMemoryMB: num(p.memory_mb),
        totalCpuSeconds: 0,
        cpuPercent: num(p.cpu_percent),
        count: 1,
        pids: [num(p.pid)],
        hasWindow: known_app_words.some((w) => key.includes(w)),
        windowTitle: "",
        path: "",
        company: "",
        productName: "",
        displayName: null,
        safety: null,
      });
      continue;
    }
    group.totalMemoryMB += num(p.memory_mb);
    group.cpuPercent += num(p.cpu_percent);
    group.count += 1;
    group.pids.push(num(p.pid));
  }
  return split(groups.values());
}

/**
 * The memory card's parts in MB: what the apps and the background processes hold. Each process's
 * figure also counts the memory it shares with others (libraries, the webview's shared pages), so
 * their sum can pass the machine's used memory, the card's whole. Then the used memory is divided
 * between the two in the proportion of their figures: the parts never exceed the whole.
 */
export function memory_card_parts(
  used_mb: number | null,
  apps_mb: number,
  background_mb: number,
): { apps: number; background: number } {
  const sum = apps_mb + background_mb;
  if (used_mb === null || !(used_mb >= 0)) return { apps: apps_mb, background: background_mb };
  // In tenths of a GB, as the card writes them, so that the written parts never add up to more
  // than the written whole.
  const tenths = (mb: number) => Math.round((mb / 1024) * 10);
  const whole = tenths(used_mb);
  const apps = sum <= used_mb ? tenths(apps_mb) : Math.round((whole * apps_mb) / sum);
  const background = sum <= used_mb ? Math.min(tenths(background_mb), whole - apps) : whole - apps;
  return { apps: (apps * 1024) / 10, background: (Math.max(0, background) * 1024) / 10 };
}

export interface StartupProgram {
  Name: string;
  DisplayName?: string | null;
  Command?: string | null;
  Location?: string | null;
  IsDisabled?: boolean;
  Safety?: string | null;
}

/** The host's startup list with later entries of an already listed name (any case) dropped. */
export function dedupe_startup_programs(answer: unknown): StartupProgram[] {
  const seen = new Set<string>();
  const out: StartupProgram[] = [];
  for (const row of parse_list(answer)) {
    const name = text(row.Name);
    const key = name.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    out.push({ ...(row as Partial<StartupProgram>), Name: name });
  }
  return out;
}

/** How many entries get "Disable" by their `Name` (not the shown name). */
export function count_recommended_to_disable(programs: readonly StartupProgram[]): number {
  return programs.filter((p) => startup_recommendation(p.Name) === "Disable").length;
}

export interface StartupRow {
  prefixed: boolean;
  shownName: string;
  recommendation: ReturnType<typeof startup_recommendation>;
  disabled: boolean;
  mandatory: boolean;
}

export function startup_row(p: StartupProgram, disabledThisVisit: ReadonlySet<string>): StartupRow {
  const prefixed = p.Name.toLowerCase().startsWith("disabled_");
  const display = p.DisplayName ?? "";
  let shown = display.trim() !== "" ? display : p.Name;
  if (prefixed) shown = shown.replace(/^disabled_/i, "");
  return {
    prefixed,
    shownName: shown,
    recommendation: startup_recommendation(shown),
    disabled: p.IsDisabled === true || prefixed || disabledThisVisit.has(p.Name),
    mandatory: p.Safety === "Mandatory",
  };
}

/** A group's share of the processor's present draw, in watts. */
export function group_watts(cpuPercent: number, cpuWatts: number): number {
  return (cpuPercent / 100) * cpuWatts;
}

export function format_milliwatts(watts: number): string {
  return String(Math.round(watts * 1000));
}

/** Grams per hour with three decimals below 1, else one. */
export function format_grams_per_hour(watts: number, gPerKwh: number): string {
  const grams = (watts * gPerKwh) / 1000;
  return grams < 1 ? grams.toFixed(3) : grams.toFixed(1);
}

export interface ChartDay {
  key: string;
  weekday: string;
  label: string;
  isToday: boolean;
}

const weekdays = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** The last seven local calendar days, oldest first. */
export function chart_days(now: Date = new Date()): ChartDay[] {
  const days: ChartDay[] = [];
  for (let back = 6; back >= 0; back--) {
    // Noon keeps a daylight-saving change from moving the date.
    const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() - back, 12);
    days.push({
      key: local_date_text(d),
      weekday: weekdays[d.getDay()] ?? "",
      label: `${months[d.getMonth()] ?? ""} ${String(d.getDate())}`,
      isToday: back === 0,
    });
  }
  return days;
}

/** Bar height in px for an uptime in hours: a 24-hour day is 140 px, never below 4. */
export function uptime_bar_height(hours: number): number {
  return Math.max((hours / 24) * 140, 4);
}

/** Mean and sum of the days that have a value. */
export function uptime_summary(values: readonly (number | null)[]): {
  average: number;
  total: number;
} {
  const present = values.filter((v): v is number => v !== null);
  const total = present.reduce((a, b) => a + b, 0);
  return { average: present.length === 0 ? 0 : total / present.length, total };
}
