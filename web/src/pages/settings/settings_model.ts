// The settings page's records and rules: the agent's notification settings as the host keeps
// them, quiet hours, the reset's result text and the page's local preferences.
import { product_site_url } from "../../shell/site";
import { storage_keys } from "../../shell/window_events";

export interface DailySummarySettings {
  enabled: boolean;
  /** HH:MM */
  time: string;
}

export interface SmartAlertsSettings {
  enabled: boolean;
  long_uptime: boolean;
  high_ram: boolean;
  high_cpu: boolean;
  high_gpu: boolean;
  bypass_quiet_hours: boolean;
}

export interface QuietHoursSettings {
  enabled: boolean;
  /** HH:MM */
  start: string;
  /** HH:MM */
  end: string;
}

export interface NotificationSettings {
  daily_summary: DailySummarySettings;
  smart_alerts: SmartAlertsSettings;
  quiet_hours: QuietHoursSettings;
}

export const default_notification_settings: NotificationSettings = {
  daily_summary: { enabled: true, time: "09:15" },
  smart_alerts: {
    enabled: true,
    long_uptime: true,
    high_ram: true,
    high_cpu: true,
    high_gpu: true,
    bypass_quiet_hours: true,
  },
  quiet_hours: { enabled: true, start: "20:00", end: "09:00" },
};

// The answer's fields of the default's type win; missing or ill-typed ones keep the default.
function over_default<T extends object>(defaults: T, answer: unknown): T {
  const given = (typeof answer === "object" && answer !== null ? answer : {}) as Record<
    string,
    unknown
  >;
  const out = { ...defaults } as Record<string, unknown>;
  for (const [key, fallback] of Object.entries(defaults)) {
    if (typeof given[key] === typeof fallback) out[key] = given[key];
  }
  return out as T;
}

/** The host's answer, each of its three groups laid over the same group of the defaults. */
export function read_notification_settings(answer: unknown): NotificationSettings {
  const given = (typeof answer === "object" && answer !== null ? answer : {}) as Record<
    string,
    unknown
  >;
  const d = default_notification_settings;
  return {
    daily_summary: over_default(d.daily_summary, given.daily_summary),
    smart_alerts: over_default(d.smart_alerts, given.smart_alerts),
    quiet_hours: over_default(d.quiet_hours, given.quiet_hours),
  };
}

function whole_number(part: string): number | null {
  if (part.trim() === "") return null;
  const n = Number(part);
  return Number.isInteger(n) ? n : null;
}

/** Minutes after midnight of an "H:MM" text, or null when it is no time of day. */
export function parse_time_of_day(text: string): number | null {
  const parts = text.split(":");
  if (parts.length !== 2) return null;
  const [hour_text = "", minute_text = ""] = parts;
  const hour = whole_number(hour_text);
  const minute = whole_number(minute_text);
  if (hour === null || minute === null) return null;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return null;
  return hour * 60 + minute;
}

/** Whether `time` falls inside the quiet hours; a window may pass midnight. */
export function is_inside_quiet_hours(quiet: QuietHoursSettings, time: string): boolean {
  if (!quiet.enabled) return false;
  const start = parse_time_of_day(quiet.start);
  const end = parse_time_of_day(quiet.end);
  const at = parse_time_of_day(time);
  if (start === null || end === null || at === null || start === end) return false;
  if (start < end) return start <= at && at < end;
  return at >= start || at < end;
}

/** Whether the page warns that the daily summary falls inside the quiet hours. */
export function summary_time_warning(settings: NotificationSettings): boolean {
  return (
    settings.daily_summary.enabled &&
    is_inside_quiet_hours(settings.quiet_hours, settings.daily_summary.time)
  );
}

export const quiet_hours_warning_text = "Daily summary time must be outside quiet hours";

export function reset_result_text(count: number): string {
  if (count <= 0) return "No savings records to clear.";
  return `Cleared ${count} savings ${count === 1 ? "record" : "records"}. Dashboard will refresh.`;
}

/** Sound effects are on unless the stored text is "false". */
export function sound_effects_on(storage: Storage = localStorage): boolean {
  return storage.getItem(storage_keys.soundEffects) !== "false";
}

/** The goal field's text as the target: a decimal number, 0 when it holds none. */
export function target_from_field(text: string): number {
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? value : 0;
}

/** Where the account portal is; a build setting, the product's site by default. */
export const account_portal_url: string =
  (import.meta.env.VITE_ACCOUNT_PORTAL_URL as string | undefined) ?? product_site_url;

/** The portal's settings page at its account-deletion section. */
export function account_deletion_address(portal: string = account_portal_url): string {
  return new URL("/portal/settings#delete-account", portal).href;
}

export interface SupportTexts {
  name: string;
  email: string;
  message: string;
}

/** The form's texts as they are sent: trimmed; null while any of them is blank. */
export function support_request(texts: SupportTexts): SupportTexts | null {
  const trimmed = {
    name: texts.name.trim(),
    email: texts.email.trim(),
    message: texts.message.trim(),
  };
  if (trimmed.name === "" || trimmed.email === "" || trimmed.message === "") return null;
  return trimmed;
}
