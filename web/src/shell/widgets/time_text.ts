/**
 * What the time field shows for a typed text: digits and at most one colon, the colon put in
 * after two hour digits when the user typed none ("0828" reads "08:28").
 */
export function shape_time_text(text: string): string {
  const kept = text.replace(/[^\d:]/g, "");
  const colon = kept.indexOf(":");
  if (colon < 0) {
    return kept.length > 2 ? `${kept.slice(0, 2)}:${kept.slice(2, 4)}` : kept;
  }
  const hours = kept.slice(0, colon).slice(0, 2);
  const minutes = kept
    .slice(colon + 1)
    .replace(/:/g, "")
    .slice(0, 2);
  return `${hours}:${minutes}`;
}

/** The time a shaped text names as "HH:MM", or null until it is a whole, valid time. */
export function complete_time(text: string): string | null {
  const m = /^(\d{1,2}):(\d{2})$/.exec(text);
  if (m === null) return null;
  const hours = Number(m[1]);
  const minutes = Number(m[2]);
  if (hours > 23 || minutes > 59) return null;
  return `${String(hours).padStart(2, "0")}:${String(minutes).padStart(2, "0")}`;
}
