// Helpers of the activity page's process and startup tables.

import { capitalize } from "./format";

/** Lower-case process name (no extension) to the name people know it by. */
export const activity_process_names: ReadonlyMap<string, string> = new Map([
  ["applicationframehost", "Windows App Host"],
  ["textinputhost", "Windows Text Input"],
  ["runtimebroker", "Runtime Broker"],
  ["searchhost", "Windows Search"],
  ["shellexperiencehost", "Windows Shell"],
  ["startmenuexperiencehost", "Start Menu"],
  ["lockapp", "Lock Screen"],
  ["systemsettings", "Windows Settings"],
  ["windowsterminal", "Windows Terminal"],
  ["msedge", "Microsoft Edge"],
  ["explorer", "Windows Explorer"],
  ["spoolsv", "Print Spooler"],
  ["taskhostw", "Task Host"],
  ["sihost", "Shell Infrastructure"],
  ["ctfmon", "Text Input Services"],
  ["dwm", "Desktop Window Manager"],
  ["csrss", "Client Server Runtime"],
  ["smss", "Session Manager"],
  ["lsass", "Security Authority"],
  ["services", "Service Control Manager"],
  ["svchost", "Windows Service Host"],
  ["conhost", "Console Host"],
  ["audiodg", "Windows Audio"],
  ["searchindexer", "Windows Search Indexer"],
]);

/** Processes that cannot be ended from the app. */
export const locked_process_names: ReadonlySet<string> = new Set([
  "svchost",
  "csrss",
  "lsass",
  "dwm",
  "system",
  "wininit",
  "smss",
  "services",
  "winlogon",
  "fontdrvhost",
  "conhost",
]);

export const keep_startup_words: readonly string[] = [
  "securityhealth",
  "realtek",
  "nvidia",
  "amd",
  "intel",
  "windows",
  "defender",
  "audio",
  "synaptics",
  "wacom",
  "logitech",
  "corsair",
  "razer",
  "hyperx",
  "bluetooth",
];

export const disable_startup_words: readonly string[] = [
  "figma",
  "adobe",
  "acrobat",
  "teams",
  "loom",
  "onenote",
  "spotify",
  "discord",
  "slack",
  "steam",
  "onedrive",
  "dropbox",
  "zoom",
  "skype",
  "brave",
  "chrome",
  "firefox",
  "opera",
  "telegram",
  "whatsapp",
  "notion",
  "grammarly",
  "obs",
  "vlc",
  "github",
];

export type StartupRecommendation = "Keep" | "Disable" | "Review";

/** Drivers and system helpers are kept first, so "Intel Teams Helper" is "Keep". */
export function startup_recommendation(name: string): StartupRecommendation {
  const lower = name.toLowerCase();
  if (keep_startup_words.some((word) => lower.includes(word))) return "Keep";
  if (disable_startup_words.some((word) => lower.includes(word))) return "Disable";
  return "Review";
}

export interface ProcessNames {
  name: string;
  displayName?: string | null;
  productName?: string | null;
}

function non_blank(text: string | null | undefined): string | null {
  const trimmed = text?.trim() ?? "";
  return trimmed === "" ? null : trimmed;
}

export function activity_display_name(group: ProcessNames): string {
  return (
    non_blank(group.displayName) ??
    non_blank(group.productName) ??
    activity_process_names.get(group.name.toLowerCase()) ??
    capitalize(group.name)
  );
}

export function startup_location_label(location?: string | null): string {
  if (location === null || location === undefined) return "";
  const lower = location.toLowerCase();
  if (lower.includes("hku") || lower.includes("hkey_current_user")) return "User";
  if (lower.includes("hklm") || lower.includes("hkey_local_machine")) return "Machine";
  if (lower.includes("startup") || lower.includes("start menu")) return "Startup";
  // Count characters, not UTF-16 units, so a cut never splits one in half.
  const chars = Array.from(location);
  return chars.length > 20 ? `${chars.slice(0, 18).join("")}...` : location;
}

export type SortDirection = "asc" | "desc";

export interface SortState {
  column: string;
  direction: SortDirection | null;
}

/** The clicked column cycles asc -> desc -> none; another column starts ascending. */
export function next_sort_state(
  clicked: string,
  column: string,
  direction: SortDirection | null,
): SortState {
  if (clicked !== column || direction === null) return { column: clicked, direction: "asc" };
  if (direction === "asc") return { column: clicked, direction: "desc" };
  return { column: "", direction: null };
}

export interface AppGroup {
  name: string;
  totalMemoryMB: number;
  cpuPercent: number;
  count: number;
}

function compare_by(column: string): ((a: AppGroup, b: AppGroup) => number) | null {
  switch (column) {
    case "name":
      return (a, b) => a.name.localeCompare(b.name);
    case "memory":
      return (a, b) => a.totalMemoryMB - b.totalMemoryMB;
    case "cpu":
    case "draw":
    case "co2h":
      return (a, b) => a.cpuPercent - b.cpuPercent;
    case "instances":
      return (a, b) => a.count - b.count;
    default:
      return null;
  }
}

/** A sorted copy; without a direction or for an unknown column, the list as given. */
export function sort_app_groups<T extends AppGroup>(
  groups: readonly T[],
  column: string,
  direction: SortDirection | null,
): T[] {
  const compare = compare_by(column);
  if (direction === null || compare === null) return [...groups];
  const sign = direction === "asc" ? 1 : -1;
  return [...groups].sort((a, b) => sign * compare(a, b));
}
