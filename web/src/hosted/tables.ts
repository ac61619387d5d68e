// The three hosted tables and every read and write the pages make of them. Each request
// filters by the user's own id; the service's row-level security enforces the same.
import type { PostgrestError } from "@supabase/supabase-js";
import type { HostedError } from "./auth";
import { hosted_client } from "./client";
import { local_date_days_before, local_month_start_iso } from "./dates";

export interface ProfileRow {
  id: string;
  email?: string | null;
  first_name?: string | null;
  last_name?: string | null;
  full_name?: string | null;
  country?: string | null;
}

export interface CarbonSavingRow {
  id?: string;
  user_id: string;
  date: string;
  source: string | null;
  co2_grams_saved: number;
  description: string | null;
  created_at: string;
}

export interface AppSnapshot {
  name: string;
  product_name?: string | null;
  memory_mb: number;
  cpu_seconds: number;
  co2_mg_per_day: number;
  instances: number;
}

/** A day's snapshot as the host keeps it (named after its local date). */
export interface DailySnapshot {
  date: string;
  uptime_hours: number;
  total_memory_gb: number;
  used_memory_gb: number;
  top_apps: AppSnapshot[];
  top_background: AppSnapshot[];
  total_co2_grams: number;
  snapshot_time: string;
}

/** One row per user, date and device: the snapshot plus who, where and the sleep figures. */
export interface DailySystemStatsRow extends DailySnapshot {
  user_id: string;
  device_name: string;
  fast_startup_detected: boolean;
  sleep_energy_wh: number;
}

export interface HostedResult<T> {
  data: T;
  error: HostedError | null;
}

/** The service's refusal with every part it gave. */
export function postgrest_error(error: PostgrestError | null): HostedError | null {
  if (!error) return null;
  const out: HostedError = { message: error.message };
  if (error.code) out.code = error.code;
  if (error.details) out.details = error.details;
  if (error.hint) out.hint = error.hint;
  return out;
}

/** The non-empty parts of a refusal joined by " | ": code, message, details, hint. */
export function describe_hosted_error(error: HostedError): string {
  return [error.code, error.message, error.details, error.hint]
    .filter((part): part is string => typeof part === "string" && part !== "")
    .join(" | ");
}

// The dashboard's yearly and all-time totals start here.
export const savings_history_start = "2025-01-01";

// ---- profiles

/** Dashboard greeting: the user's row, or null when there is none. */
export async function read_profile_names(
  userId: string,
): Promise<HostedResult<Pick<ProfileRow, "first_name" | "full_name"> | null>> {
  const { data, error } = await hosted_client()
    .from("profiles")
    .select("first_name, full_name")
    .eq("id", userId)
    .maybeSingle<Pick<ProfileRow, "first_name" | "full_name">>();
  return { data: data ?? null, error: postgrest_error(error) };
}

/** Settings' support form: the stored full name, or null. */
export async function read_profile_full_name(userId: string): Promise<HostedResult<string | null>> {
  const { data, error } = await hosted_client()
    .from("profiles")
    .select("full_name")
    .eq("id", userId)
    .maybeSingle<Pick<ProfileRow, "full_name">>();
  return { data: data?.full_name ?? null, error: postgrest_error(error) };
}

/** Profile page: every column of the user's row, or null when there is none. */
export async function read_profile(userId: string): Promise<HostedResult<ProfileRow | null>> {
  const { data, error } = await hosted_client()
    .from("profiles")
    .select("*")
    .eq("id", userId)
    .maybeSingle<ProfileRow>();
  return { data: data ?? null, error: postgrest_error(error) };
}

/** Insert or update the user's row (conflict on `id`). */
export async function upsert_profile(row: ProfileRow): Promise<{ error: HostedError | null }> {
  const { error } = await hosted_client().from("profiles").upsert(row, { onConflict: "id" });
  return { error: postgrest_error(error) };
}

// ---- carbon_savings

export async function insert_carbon_saving(
  row: CarbonSavingRow,
): Promise<{ error: HostedError | null }> {
  const { error } = await hosted_client().from("carbon_savings").insert(row);
  return { error: postgrest_error(error) };
}

/** Deletes every saving of the user; the ids of the deleted rows come back. */
export async function delete_carbon_savings(
  userId: string,
): Promise<HostedResult<{ id: string }[] | null>> {
  const { data, error } = await hosted_client()
    .from("carbon_savings")
    .delete()
    .eq("user_id", userId)
    .select("id");
  return { data: data, error: postgrest_error(error) };
}

export type SavingTotalsRow = Pick<
  CarbonSavingRow,
  "date" | "co2_grams_saved" | "source" | "created_at"
>;

/** Dashboard: this month's savings, from local midnight of the month's first day. */
export async function read_month_savings(
  userId: string,
  now: Date = new Date(),
): Promise<HostedResult<SavingTotalsRow[]>> {
  const { data, error } = await hosted_client()
    .from("carbon_savings")
    .select("date, co2_grams_saved, source, created_at")
    .eq("user_id", userId)
    .gte("created_at", local_month_start_iso(now))
    .order("created_at", { ascending: true });
  return { data: data ?? [], error: postgrest_error(error) };
}

/** Dashboard: every saving since the history's start, by date. */
export async function read_savings_history(
  userId: string,
): Promise<HostedResult<Pick<CarbonSavingRow, "date" | "co2_grams_saved" | "source">[]>> {
  const { data, error } = await hosted_client()
    .from("carbon_savings")
    .select("date, co2_grams_saved, source")
    .eq("user_id", userId)
    .gte("date", savings_history_start)
    .order("date", { ascending: true });
  return {
    data: data ?? [],
    error: postgrest_error(error),
  };
}

// ---- daily_system_stats

/** Conflict key of a day's statistics: one row per user, date and device. */
export const daily_stats_conflict_key = "user_id,date,device_name";

export async function upsert_daily_stats(
  row: DailySystemStatsRow,
): Promise<{ error: HostedError | null }> {
  const { error } = await hosted_client()
    .from("daily_system_stats")
    .upsert(row, { onConflict: daily_stats_conflict_key });
  return { error: postgrest_error(error) };
}

/**
 * The lower bound of "the last seven days": the local date six days before `now`. The
 * rows carry the host's local dates, so the bound is local too.
 */
export function week_start_date(now: Date = new Date()): string {
  return local_date_days_before(now, 6);
}

function stats_week(userId: string, now: Date, columns: string) {
  return hosted_client()
    .from("daily_system_stats")
    .select(columns)
    .eq("user_id", userId)
    .gte("date", week_start_date(now))
    .order("date", { ascending: true });
}

/** Activity page: every column of the user's rows of the last seven days, any device. */
export async function read_daily_stats_week(
  userId: string,
  now: Date = new Date(),
): Promise<HostedResult<Partial<DailySystemStatsRow>[]>> {
  const { data, error } = await stats_week(userId, now, "*");
  return {
    data: (data as Partial<DailySystemStatsRow>[] | null) ?? [],
    error: postgrest_error(error),
  };
}

/** Dashboard: the week's emissions per stored row. */
export async function read_week_emissions(
  userId: string,
  now: Date = new Date(),
): Promise<HostedResult<Pick<DailySystemStatsRow, "date" | "total_co2_grams">[]>> {
  const { data, error } = await stats_week(userId, now, "date, total_co2_grams");
  return {
    data: (data as Pick<DailySystemStatsRow, "date" | "total_co2_grams">[] | null) ?? [],
    error: postgrest_error(error),
  };
}
