// Calendar dates as the hosted tables hold them ("YYYY-MM-DD").

function two(n: number): string {
  return String(n).padStart(2, "0");
}

/** The local calendar date, as the host names its snapshots. */
export function local_date_text(at: Date): string {
  return `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}`;
}

/** The UTC calendar date. */
export function utc_date_text(at: Date): string {
  return at.toISOString().slice(0, 10);
}

/** The local date `days` calendar days before `at` (same time of day, DST-safe). */
export function local_date_days_before(at: Date, days: number): string {
  const d = new Date(at.getFullYear(), at.getMonth(), at.getDate() - days, 12);
  return local_date_text(d);
}

/** The UTC date `days` calendar days before `at`. */
export function utc_date_days_before(at: Date, days: number): string {
  return utc_date_text(new Date(at.getTime() - days * 86_400_000));
}

/** Local midnight of the first day of `at`'s month, as an ISO timestamp. */
export function local_month_start_iso(at: Date): string {
  return new Date(at.getFullYear(), at.getMonth(), 1).toISOString();
}
