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
