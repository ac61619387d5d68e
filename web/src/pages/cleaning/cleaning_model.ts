// The cleaning page's model: scan results as rows, formats, filters, batches and failures.
import {
  cleanable_co2_kg,
  deleted_file_years,
  file_deletion_co2_kg,
  type CarbonSaving,
} from "../../model/savings";
import { count_text } from "../../shell/format";
import type { ScanSummary } from "../../shell/window_events";
import type { HostCommands } from "../../shell/host_commands";
import { is_recycle_bin_path } from "../../shell/format";

export { format_modified_date, is_recycle_bin_path } from "../../shell/format";

export interface FileInfo {
  path?: string | null;
  name?: string | null;
  size?: number | null;
  modified?: string | null;
  last_modified?: number | null;
}

export interface ScanCategory {
  name: string;
  file_count: number;
  size_bytes: number;
  size_gb: number;
  files?: FileInfo[] | null;
}

export interface FileScanResult {
  total_files: number;
  total_size_bytes: number;
  co2_kg: number;
  categories?: ScanCategory[] | null;
}

export interface ScanProgress {
  progress: number;
  message: string;
  files_scanned?: number;
}

export interface CleaningFile {
  name: string;
  path: string;
  // The exact byte count; the shown text is derived from it, so filters and savings
  // never work on the rounded display.
  size_bytes: number;
  size: string;
  date: string;
  lastModified: number | null;
  selected: boolean;
}

export interface CleaningCategory {
  id: string;
  category: string;
  description: string;
  size: string;
  size_bytes: number;
  /** The exact estimate; `co2Impact` is its rounded text, and totals add the exact values. */
  co2_kg: number;
  co2Impact: string;
  items: number;
  files: CleaningFile[];
}

const gib = 1024 ** 3;
const mib = 1024 ** 2;

export const category_descriptions: Readonly<Record<string, string>> = {
  Downloads: "Files in your Downloads folder",
  Desktop: "Files on your Desktop",
  "Junk (Recycle Bin)": "Files in your Recycle Bin",
  "Temp Files": "Temporary system and app files",
  Documents: "Files in your Documents folder",
  Music: "Files in your Music folder",
  Videos: "Files in your Videos folder",
  "System & AppData": "System and application data files",
};

const units = ["B", "KB", "MB", "GB", "TB"];

/** Bytes as "1.18 MB": the unit is chosen first, then the value kept to two decimals. */
export function format_bytes(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return "0 B";
  const n = Math.min(units.length - 1, Math.max(0, Math.floor(Math.log(bytes) / Math.log(1024))));
  const value = Number((bytes / 1024 ** n).toFixed(2));
  return `${String(value)} ${units[n]}`;
}

/** The byte count of the first "{number} {unit}" in a text; 0 when there is none. */
export function parse_size_text(text: string): number {
  const match = /([\d.]+)\s*(TB|GB|MB|KB|B)\b/i.exec(text);
  if (!match) return 0;
  const [, number = "", unit = "B"] = match;
  const value = Number.parseFloat(number);
  if (!Number.isFinite(value)) return 0;
  return value * 1024 ** units.indexOf(unit.toUpperCase());
}

/** The shown percentage: the nearest whole number, held between 0 and 100. */
export function shown_percent(progress: number): number {
  if (!Number.isFinite(progress)) return 0;
  return Math.min(100, Math.max(0, Math.round(progress)));
}

export function category_id(name: string): string {
  return name.toLowerCase().replace(/\s+/g, "-");
}

const hints: [(name: string) => boolean, string][] = [
  [
    (n) => n.toLowerCase() === "desktop.ini",
    "Windows folder settings file. Safe to delete, Windows recreates it if needed.",
  ],
  [
    (n) => n.startsWith("~$"),
    "Orphaned Office temp file. Created when a file is opened, should auto-delete on close. Safe to delete.",
  ],
  [
    (n) => n.toLowerCase() === "thumbs.db",
    "Windows thumbnail cache. Safe to delete, Windows rebuilds it automatically.",
  ],
  [
    (n) => n.toLowerCase() === ".ds_store",
    "macOS folder metadata file. Not needed on Windows. Safe to delete.",
  ],
  [
    (n) => n.toLowerCase() === "ehthumbs.db",
    "Windows Media Center thumbnail cache. Safe to delete.",
  ],
];

export function file_name_hint(name: string): string | null {
  return hints.find(([test]) => test(name))?.[1] ?? null;
}

const tips = {
  downloads: [
    "Installers (.exe, .msi) can be deleted safely after the app is installed.",
    "Files with a ~$ prefix are orphaned Office temp files, safe to delete.",
    "Anything untouched for 1+ year is a good cleanup candidate.",
    "ZIP and RAR archives are safe to delete once you have extracted the contents.",
    "desktop.ini files are Windows folder settings, safe to delete, Windows recreates them if needed.",
    "Files starting with ~$ are orphaned Office temp files left over from a crash or improper close, safe to delete.",
    "thumbs.db files are Windows thumbnail caches, safe to delete, they rebuild automatically.",
    "Hidden files (starting with . or with hidden attribute) are often system metadata with no user value.",
  ],
  screenshots: [
    "Screenshots accumulate quickly and are often forgotten after being shared or used.",
    "Old screenshots from 6+ months ago are rarely needed, review before deleting.",
    "desktop.ini files in this folder are Windows metadata, safe to delete.",
  ],
  "recycle bin": [
    "Files in the Recycle Bin still take up disk space until permanently deleted.",
    "Emptying the Recycle Bin is always safe, files here are already marked for deletion.",
  ],
  "temp files": [
    "Temporary files are created by apps during normal operation and are safe to remove.",
    "Clearing temp files regularly can improve system responsiveness.",
    "Apps recreate temp files as needed, deleting them causes no data loss.",
  ],
  desktop: [
    "Shortcuts (.lnk files) on the desktop are safe to delete, they don't remove the actual app.",
    "A cluttered desktop can slow down Windows rendering slightly.",
  ],
  default: [
    "Select files by age using the filter pills below to quickly find old forgotten files.",
    "Files you have not opened in over a year are usually safe candidates for removal.",
  ],
} satisfies Record<string, readonly string[]>;

export function tips_for_category(name: string): readonly string[] {
  const key = name.toLowerCase();
  // The host names its bin category "Junk (Recycle Bin)"; its tips belong to it.
  if (key === "junk (recycle bin)") return tips["recycle bin"];
  return Object.hasOwn(tips, key) ? tips[key as keyof typeof tips] : tips.default;
}

export function to_cleaning_file(info: FileInfo): CleaningFile {
  const bytes =
    typeof info.size === "number" && Number.isFinite(info.size) ? Math.max(0, info.size) : 0;
  return {
    name: info.name ? info.name : "Unknown",
    path: info.path ?? "",
    size_bytes: bytes,
    size: format_bytes(bytes),
    date: info.modified ?? "Unknown",
    lastModified: typeof info.last_modified === "number" ? info.last_modified : null,
    selected: false,
  };
}

function category_description(name: string, items: number): string {
  return category_descriptions[name] ?? `${count_text(items, "file")} found`;
}

function co2_impact(kg: number): string {
  return `${kg.toFixed(1)} kg`;
}

export function build_categories(result: FileScanResult, kgPerKwh: number): CleaningCategory[] {
  return (result.categories ?? []).map((c) => {
    const kg = cleanable_co2_kg(c.size_bytes, kgPerKwh);
    return {
      id: category_id(c.name),
      category: c.name,
      description: category_description(c.name, c.file_count),
      size: format_bytes(c.size_bytes),
      size_bytes: c.size_bytes,
      co2_kg: kg,
      co2Impact: co2_impact(kg),
      items: c.file_count,
      files: (c.files ?? []).map(to_cleaning_file),
    };
  });
}

/**
 * The categories without the files just removed: their counts, sizes and CO2 follow, so the
 * list and its totals show what is left to clean. A category emptied this way stays, at 0.
 */
export function without_removed(
  categories: readonly CleaningCategory[],
  removed: readonly CleaningFile[],
  kgPerKwh: number,
): CleaningCategory[] {
  const gone = new Set(removed.map((f) => f.path));
  return categories.map((c) => {
    const left = c.files.filter((f) => !gone.has(f.path));
    if (left.length === c.files.length) return c;
    const freed = c.files.reduce((n, f) => (gone.has(f.path) ? n + f.size_bytes : n), 0);
    const size_bytes = Math.max(0, c.size_bytes - freed);
    const items = Math.max(0, c.items - (c.files.length - left.length));
    const kg = cleanable_co2_kg(size_bytes, kgPerKwh);
    return {
      ...c,
      description: category_description(c.category, items),
      size: format_bytes(size_bytes),
      size_bytes,
      co2_kg: kg,
      co2Impact: co2_impact(kg),
      items,
      files: left,
    };
  });
}

/** The categories' CO2 at `kgPerKwh`, so figures kept from an earlier scan follow the profile. */
export function priced(
  categories: readonly CleaningCategory[],
  kgPerKwh: number,
): CleaningCategory[] {
  return categories.map((c) => {
    const kg = cleanable_co2_kg(c.size_bytes, kgPerKwh);
    return kg === c.co2_kg ? c : { ...c, co2_kg: kg, co2Impact: co2_impact(kg) };
  });
}

export const recycle_bin_category = "Junk (Recycle Bin)";

/**
 * The categories once `moved` went to the recycle bin: the bin's category counts them and their
 * size (it is added when the scan found the bin empty). Their places in the bin are not known
 * until the next scan, so they are counted but not listed.
 */
export function with_binned(
  categories: readonly CleaningCategory[],
  moved: readonly CleaningFile[],
  kgPerKwh: number,
): CleaningCategory[] {
  if (moved.length === 0) return [...categories];
  const index = categories.findIndex((c) => c.category === recycle_bin_category);
  const bin: CleaningCategory = categories[index] ?? {
    id: category_id(recycle_bin_category),
    category: recycle_bin_category,
    description: "",
    size: "",
    size_bytes: 0,
    co2_kg: 0,
    co2Impact: "",
    items: 0,
    files: [],
  };
  const size_bytes = bin.size_bytes + moved.reduce((n, f) => n + f.size_bytes, 0);
  const items = bin.items + moved.length;
  const kg = cleanable_co2_kg(size_bytes, kgPerKwh);
  const next: CleaningCategory = {
    ...bin,
    description: category_description(bin.category, items),
    size: format_bytes(size_bytes),
    size_bytes,
    co2_kg: kg,
    co2Impact: co2_impact(kg),
    items,
  };
  return index >= 0 ? categories.map((c, i) => (i === index ? next : c)) : [...categories, next];
}

/**
 * The summary the dashboard reads, from the categories as the cleaning page shows them: the
 * same files, size and CO2 (the host's own per-GB figure is not used anywhere).
 */
export function scan_summary(categories: readonly CleaningCategory[]): ScanSummary {
  const empty = { total_size: 0, total_co2: 0, folder_count: 0 };
  const t = totals(categories);
  return {
    total_files: t.items,
    summary: {
      quick_wins: { total_size: t.bytes, total_co2: t.kg, folder_count: 1 },
      personal: { ...empty },
      system: { ...empty },
    },
  };
}

export interface Totals {
  bytes: number;
  gb: number;
  kg: number;
  items: number;
}

export function totals(categories: readonly CleaningCategory[]): Totals {
  let bytes = 0;
  let kg = 0;
  let items = 0;
  for (const c of categories) {
    bytes += c.size_bytes;
    kg += c.co2_kg;
    items += c.items;
  }
  return { bytes, gb: bytes / gib, kg, items };
}

export function one_decimal_locale(value: number): string {
  return value.toLocaleString(undefined, { minimumFractionDigits: 1, maximumFractionDigits: 1 });
}

export function selection_line(t: Totals): string {
  return `${t.gb.toFixed(1)} GB • ${t.kg.toFixed(1)} kg CO₂ • ${count_text(t.items, "item", t.items.toLocaleString())}`;
}

// ---- File view ----

export function parent_folder(path: string): string {
  const cut = Math.max(path.lastIndexOf("\\"), path.lastIndexOf("/"));
  return cut > 0 ? path.slice(0, cut) : path;
}

const ms_per_day = 86_400_000;

export function modified_ms(date: string): number | null {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(date)) return null;
  const ms = Date.parse(`${date}T00:00:00Z`);
  return Number.isNaN(ms) ? null : ms;
}

/** Whole days since the file's modified date (read as a UTC date), never below 0. */
export function file_age_days(file: Pick<CleaningFile, "date">, now = Date.now()): number | null {
  const ms = modified_ms(file.date);
  if (ms === null) return null;
  return Math.max(0, Math.floor((now - ms) / ms_per_day));
}

export type AgeBucket = "last-month" | "1-3-months" | "3-12-months" | "1-year-plus";
export type AgeFilter = "all" | AgeBucket;

export const age_buckets: readonly { key: AgeBucket; label: string }[] = [
  { key: "last-month", label: "Last month" },
  { key: "1-3-months", label: "1-3 months" },
  { key: "3-12-months", label: "3-12 months" },
  { key: "1-year-plus", label: "1+ year" },
];

export function file_age_bucket(file: Pick<CleaningFile, "date">, now = Date.now()): AgeBucket {
  const days = file_age_days(file, now);
  if (days === null || days >= 366) return "1-year-plus";
  if (days <= 30) return "last-month";
  if (days <= 90) return "1-3-months";
  return "3-12-months";
}

export type SizeFilter = "all" | "small" | "medium" | "medium-large" | "large";

export const size_filters: readonly { key: SizeFilter; label: string }[] = [
  { key: "all", label: "All Sizes" },
  { key: "small", label: "< 1 MB" },
  { key: "medium", label: "1-10 MB" },
  { key: "medium-large", label: "10-100 MB" },
  { key: "large", label: "> 100 MB" },
];

export function in_size_range(bytes: number, filter: SizeFilter): boolean {
  switch (filter) {
    case "all":
      return true;
    case "small":
      return bytes < mib;
    case "medium":
      return bytes >= mib && bytes < 10 * mib;
    case "medium-large":
      return bytes >= 10 * mib && bytes < 100 * mib;
    case "large":
      return bytes >= 100 * mib;
  }
}

export type SortKey = "name" | "folder" | "size" | "date";

export interface FileViewOptions {
  search: string;
  size: SizeFilter;
  age: AgeFilter;
  sort: SortKey;
  dir: "asc" | "desc";
}

export const rows_per_page = 30;

const collator = new Intl.Collator();

export function visible_files(
  files: readonly CleaningFile[],
  o: FileViewOptions,
  now = Date.now(),
): CleaningFile[] {
  const needle = o.search.toLowerCase();
  const kept = files.filter(
    (f) =>
      (needle === "" ||
        f.name.toLowerCase().includes(needle) ||
        f.path.toLowerCase().includes(needle)) &&
      in_size_range(f.size_bytes, o.size) &&
      (o.age === "all" || file_age_bucket(f, now) === o.age),
  );
  const compare = (a: CleaningFile, b: CleaningFile): number => {
    switch (o.sort) {
      case "name":
        return collator.compare(a.name, b.name);
      case "folder":
        return collator.compare(parent_folder(a.path), parent_folder(b.path));
      case "size":
        return a.size_bytes - b.size_bytes;
      case "date":
        return (modified_ms(a.date) ?? -Infinity) - (modified_ms(b.date) ?? -Infinity) || 0;
    }
  };
  const sign = o.dir === "desc" ? -1 : 1;
  // Array sort is stable, so ties keep the working list's order.
  return kept.sort((a, b) => sign * compare(a, b));
}

export const column_keys = [
  "checkbox",
  "name",
  "folder",
  "size",
  "lastModified",
  "action",
] as const;
export type ColumnKey = (typeof column_keys)[number];
export type ColumnWidths = Record<ColumnKey, number>;

export const default_column_widths: ColumnWidths = {
  checkbox: 40,
  name: 260,
  folder: 160,
  size: 80,
  lastModified: 120,
  action: 50,
};

export const min_column_widths: ColumnWidths = {
  checkbox: 40,
  name: 100,
  folder: 80,
  size: 70,
  lastModified: 90,
  action: 50,
};

/**
 * The widths drawn in a table box `room` pixels wide: when the chosen widths do not fit, the
 * name and folder columns give up space (down to their minimums) so the figures and the open
 * button stay in view.
 */
export function fit_column_widths(widths: ColumnWidths, room: number | null): ColumnWidths {
  const total = column_keys.reduce((sum, k) => sum + widths[k], 0);
  if (room === null || total <= room) return widths;
  const name_slack = widths.name - min_column_widths.name;
  const folder_slack = widths.folder - min_column_widths.folder;
  const slack = name_slack + folder_slack;
  if (slack <= 0) return widths;
  const cut = Math.min(total - room, slack);
  const fitted = { ...widths };
  fitted.name = Math.floor(widths.name - (cut * name_slack) / slack);
  fitted.folder = Math.floor(widths.folder - (cut * folder_slack) / slack);
  return fitted;
}

/** Stored widths, each taken only when it is a finite number not below the column's minimum. */
export function read_column_widths(stored: string | null): ColumnWidths {
  const widths = { ...default_column_widths };
  if (stored === null) return widths;
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return widths;
  }
  if (typeof parsed !== "object" || parsed === null) return widths;
  for (const key of column_keys) {
    const value = (parsed as Record<string, unknown>)[key];
    if (typeof value === "number" && Number.isFinite(value) && value >= min_column_widths[key]) {
      widths[key] = value;
    }
  }
  return widths;
}

// ---- Deletion ----

/** At most ten batches: the batch size is the paths count over ten, rounded up, at least 1. */
export function batches<T>(items: readonly T[]): T[][] {
  const size = Math.max(1, Math.ceil(items.length / 10));
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

/** A file failed only when a failure text names exactly its path, followed by ": ". */
export function has_failed(path: string, failures: readonly string[]): boolean {
  const prefix = `${path}: `;
  return failures.some((text) => text.startsWith(prefix));
}

/** The folder picker's answer: null and a rejection both mean nothing was chosen. */
export async function chosen_folder(pick: () => Promise<unknown>): Promise<string | null> {
  try {
    const answer = await pick();
    return typeof answer === "string" && answer !== "" ? answer : null;
  } catch {
    return null;
  }
}

/** What the file table says when no row passes: the search or the filters left none. */
export function empty_table_text(files: number, search: string): string {
  if (files === 0) return "No files left in this category.";
  if (search.trim() !== "") return `No files match "${search}".`;
  return "No files match these filters.";
}

export function deletion_notice(removed: number, failed: number): string {
  if (failed === 0) return "Files deleted successfully!";
  return `${String(removed)} file${removed === 1 ? "" : "s"} removed, ${String(failed)} failed`;
}

export function confirm_texts(
  n: number,
  permanent: boolean,
): { title: string; text: string; button: string } {
  const files = `${String(n)} file${n === 1 ? "" : "s"}`;
  return permanent
    ? {
        title: "Delete Permanently?",
        text: `${files} will be permanently deleted. This cannot be undone.`,
        button: "Delete Permanently",
      }
    : {
        title: "Move to Recycle Bin?",
        text: `${files} will be moved to the Recycle Bin. You can restore them later if needed.`,
        button: "Move to Bin",
      };
}

/** The one "clean" saving of the removed files, or null when it comes to nothing. */
export function clean_saving(
  removed: readonly CleaningFile[],
  kgPerKwh: number,
  now = Date.now(),
): CarbonSaving | null {
  let bytes = 0;
  let kg = 0;
  for (const f of removed) {
    bytes += f.size_bytes;
    kg += file_deletion_co2_kg(
      f.size_bytes / gib,
      kgPerKwh,
      deleted_file_years(modified_ms(f.date), now),
    );
  }
  const grams = kg * 1000;
  if (!(grams > 0)) return null;
  const mb = bytes / mib;
  return {
    source: "clean",
    co2GramsSaved: grams,
    description: `Deleted ${String(removed.length)} files (${mb.toFixed(1)} MB)`,
    gridIntensity: kgPerKwh,
    mbFreed: mb,
  };
}

/** The host commands that remove files. */
export type RemoveHost = Pick<HostCommands, "move_to_recycle_bin" | "empty_recycle_bin_item">;

export interface DeletionOutcome {
  removed: CleaningFile[];
  failed: CleaningFile[];
  failures: string[];
  error: string | null;
  /** Whether the files were recycle-bin items emptied for good, rather than moved to the bin. */
  permanent: boolean;
}

function failure_texts(answer: unknown): string[] {
  return Array.isArray(answer) ? answer.filter((t): t is string => typeof t === "string") : [];
}

/** Whether removing these files deletes them for good: every one lies in the recycle bin. */
export function removes_permanently(files: readonly CleaningFile[]): boolean {
  const paths = files.map((f) => f.path).filter((p) => p !== "");
  return paths.length > 0 && paths.every(is_recycle_bin_path);
}

/**
 * Removes the files in at most ten batches, one call at a time. Items of the recycle bin are
 * emptied one by one; anything else goes to the bin. A rejected batch stops the rest: its files
 * and the ones not yet sent stay, and the error is returned.
 */
export async function delete_files(
  files: readonly CleaningFile[],
  host: RemoveHost,
  progress: (current: number, total: number) => void,
): Promise<DeletionOutcome> {
  const total = files.length;
  const paths = files.map((f) => f.path).filter((p) => p !== "");
  const permanent = removes_permanently(files);
  const failures: string[] = [];
  const sent = new Set<string>();
  let error: string | null = null;
  let start = 0;
  for (const batch of batches(paths)) {
    if (permanent) {
      for (const path of batch) {
        try {
          await host.empty_recycle_bin_item({ path });
        } catch (reason) {
          failures.push(`${path}: ${String(reason)}`);
        }
      }
    } else {
      try {
        failures.push(...failure_texts(await host.move_to_recycle_bin({ paths: batch })));
      } catch (reason) {
        error = String(reason);
        break;
      }
    }
    for (const path of batch) sent.add(path);
    start += batch.length;
    progress(Math.min(start, total), total);
  }
  const removed: CleaningFile[] = [];
  const failed: CleaningFile[] = [];
  for (const f of files) {
    if (sent.has(f.path) && !has_failed(f.path, failures)) removed.push(f);
    else failed.push(f);
  }
  return { removed, failed, failures, error, permanent };
}
