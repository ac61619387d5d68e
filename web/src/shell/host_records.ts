// The host's answers as the system and battery pages read them. Every field is optional:
// the pages show "Unavailable" or a default for whatever an answer lacks.

export interface LiveCpu {
  name?: string;
  cores?: number;
  physical_cores?: number;
  usage_percent?: number;
  /** Positions in `cpu_cores` of the efficiency cores; empty when all cores are of one kind. */
  efficiency_cores?: number[];
  /** The rated power the energy model takes for this processor. */
  tdp_watts?: number;
}

export interface LiveMemory {
  total_gb?: number;
  used_gb?: number;
  available_gb?: number;
  usage_percent?: number;
}

export interface LiveDisk {
  name?: string;
  mount_point?: string;
  total_gb?: number;
  used_gb?: number;
  available_gb?: number;
  usage_percent?: number;
}

export interface LiveMetrics {
  cpu?: LiveCpu;
  cpu_cores?: number[];
  memory?: LiveMemory;
  disks?: LiveDisk[];
  uptime_seconds?: number;
}

export interface LiveProcess {
  pid?: number;
  name?: string;
  cpu_percent?: number;
  memory_mb?: number;
}

export interface ComponentTemperature {
  label?: string;
  temperature_c?: number;
  max_c?: number;
}

export interface GpuEnergyStatus {
  /** "nvidia", "intel_igpu" or "unavailable". */
  source?: string;
  current_watts?: number | null;
  utilization_pct?: number | null;
  accumulated_joules_today?: number | null;
}

export interface GpuInfo {
  names?: string[];
  source?: string;
}

export interface CpuRealtimeWatts {
  current_watts?: number | null;
  utilization_pct?: number | null;
  accumulated_joules_today?: number | null;
}

export interface NetworkActivity {
  current_download_mbps?: number | null;
  current_upload_mbps?: number | null;
  total_download_mb_today?: number | null;
  total_upload_mb_today?: number | null;
}

export interface HealthThresholds {
  ram_healthy_max_pct?: number;
  ram_moderate_max_pct?: number;
  disk_healthy_max_pct?: number;
  disk_moderate_max_pct?: number;
}

export interface SystemHealthScore {
  overall_score?: number;
  /** "healthy", "good", "moderate" or "needs_attention". */
  score_band?: string | null;
  // Each "healthy", "moderate" or "critical".
  cpu_band?: string | null;
  ram_band?: string | null;
  disk_band?: string | null;
  gpu_band?: string | null;
  uptime_band?: string | null;
  gpu_usage_percent?: number | null;
  thresholds?: HealthThresholds | null;
}

export interface FolderSize {
  name?: string;
  path?: string;
  size_gb?: number;
}

export interface DeviceHealth {
  age_years?: number | null;
  age_signal_source?: string | null;
  thermal_throttling_active?: boolean;
  thermal_throttling_minutes_30d?: number;
  uptime_hours_30d_avg?: number;
  ssd_smart_status?: string | null;
  ssd_wear_percent?: number | null;
  ssd_power_on_hours?: number | null;
}

/** A number the page can compute with, or null for anything else (null, NaN, text ...). */
export function finite(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

/** A number, with 0 standing in for a missing one. */
export function or_zero(value: unknown): number {
  return finite(value) ?? 0;
}

/** A list from an answer that should be one; anything else counts as empty. */
export function as_list(value: unknown): unknown[] {
  return Array.isArray(value) ? (value as unknown[]) : [];
}

/** An answer that should be a record; anything else is refused. */
export function as_record(value: unknown, what: string): object {
  if (value === null || typeof value !== "object" || Array.isArray(value)) {
    throw new Error(`${what}: unexpected answer`);
  }
  return value;
}

/** Used only when the host does not say what this processor's rated power is, in watts. */
export const reference_cpu_watts = 28;

/** The process with the highest CPU use; the first of equals wins. */
export function top_cpu_process(processes: readonly LiveProcess[]): LiveProcess | null {
  let top: LiveProcess | null = null;
  for (const p of processes) {
    if (top === null || or_zero(p.cpu_percent) > or_zero(top.cpu_percent)) top = p;
  }
  return top;
}
