// Text formatters shared by the main window's pages.

export function capitalize(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** "1 file", "2 files": a count and its noun, plural unless the count is one. */
export function count_text(n: number, noun: string, shown = String(n)): string {
  return `${shown} ${noun}${n === 1 ? "" : "s"}`;
}

export function format_memory(mb: number): string {
  return mb >= 1024 ? `${(mb / 1024).toFixed(1)} GB` : `${mb.toFixed(0)} MB`;
}

export function format_total_memory(mb: number): string {
  return `${format_memory(mb)} total`;
}

export function format_co2_from_kg(kg: number): string {
  return kg < 1 ? `${Math.round(kg * 1000)} gCO2` : `${kg.toFixed(1)} kgCO2`;
}

export function format_energy_from_kwh(kwh: number): string {
  return kwh < 1 ? `${Math.round(kwh * 1000)} Wh` : `${kwh.toFixed(1)} kWh`;
}

export const month_names = [
  "January",
  "February",
  "March",
  "April",
  "May",
  "June",
  "July",
  "August",
  "September",
  "October",
  "November",
  "December",
] as const;

/** A Unix time in seconds as a local date, or "Unknown". */
export function format_modified_date(seconds: number | null | undefined): string {
  if (typeof seconds !== "number" || !Number.isFinite(seconds) || seconds <= 0) return "Unknown";
  const date = new Date(seconds * 1000);
  if (Number.isNaN(date.getTime())) return "Unknown";
  return date.toLocaleDateString(undefined, { year: "numeric", month: "short", day: "numeric" });
}

/**
 * Whether a path is an item in the recycle bin: a Windows "$Recycle.Bin" folder in any case,
 * or the desktop trash's "Trash/files" folder.
 */
export function is_recycle_bin_path(path: string): boolean {
  const p = path.replace(/\\/g, "/");
  return p.toLowerCase().includes("/$recycle.bin/") || /\/Trash\/files\//.test(p);
}
