// The device-health card's five rows, as texts.
import { capitalize } from "../../shell/format";
import { finite, or_zero, type DeviceHealth, type GpuEnergyStatus } from "../../shell/host_records";

export const device_health_poll_ms = 60_000;

const unavailable = "Unavailable";

const age_notes: ReadonlyMap<string, string> = new Map([
  ["bios", "based on BIOS release date"],
  ["windows_install", "based on Windows install date"],
  ["ssd_usage", "based on SSD usage history"],
]);

export interface AgeRow {
  value: string;
  note: string | null;
}

export function age_row(record: DeviceHealth | null): AgeRow {
  const years = finite(record?.age_years);
  if (record === null || years === null) return { value: unavailable, note: null };
  const source = record.age_signal_source;
  return {
    value: `${years.toFixed(1)} years`,
    note: (typeof source === "string" ? age_notes.get(source) : undefined) ?? null,
  };
}

export interface ThrottlingRow {
  value: string;
  active: boolean;
}

export function throttling_row(record: DeviceHealth | null): ThrottlingRow {
  if (record === null) return { value: unavailable, active: false };
  const active = record.thermal_throttling_active === true;
  const minutes = `${String(or_zero(record.thermal_throttling_minutes_30d))} min in last 30 days`;
  return { value: active ? `Throttling now · ${minutes}` : minutes, active };
}

export function uptime_average_row(record: DeviceHealth | null): string {
  if (record === null) return unavailable;
  return `${or_zero(record.uptime_hours_30d_avg).toFixed(1)} hours / day (last 30 days)`;
}

/** Power-on hours: from 1,000 on in thousands with one decimal ("15.2k h"). */
export function power_on_hours_text(hours: number): string {
  return hours >= 1000 ? `${(hours / 1000).toFixed(1)}k h` : `${String(Math.round(hours))} h`;
}

export function ssd_row(record: DeviceHealth | null): string {
  const status = record?.ssd_smart_status;
  if (record === null || typeof status !== "string") return unavailable;
  const parts = [capitalize(status)];
  const wear = finite(record.ssd_wear_percent);
  if (wear !== null) parts.push(`${String(wear)}% wear`);
  const hours = finite(record.ssd_power_on_hours);
  if (hours !== null) parts.push(`${power_on_hours_text(hours)} powered on`);
  return parts.join(" · ");
}

export function gpu_energy_row(status: GpuEnergyStatus | null): string {
  if (status === null) return unavailable;
  if (status.source === "unavailable") return "Tracking unavailable on this device";
  const name = status.source === "nvidia" ? "NVIDIA" : "Intel iGPU";
  const wh = or_zero(status.accumulated_joules_today) / 3600;
  return `${name} · ${or_zero(status.current_watts).toFixed(1)} W · ${wh.toFixed(2)} Wh today`;
}
