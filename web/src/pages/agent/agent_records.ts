// The host's agent records as the agent page reads them.

export type Schedule = "manual" | "daily" | "weekly";
export type Trust = "auto" | "ask" | "skip";
export type HealthBand = "healthy" | "moderate" | "critical";

export interface FileFilter {
  folders: string[];
  min_size_kb: number;
  min_age_days: number;
}

export interface AgentRunHistoryEntry {
  scanned_at: string;
  total_co2_savings_g: number;
  total_energy_savings_kwh: number;
  total_size_bytes?: number;
  candidate_count: number;
}

/** The agent record; fields the page does not know travel with it unchanged. */
export interface AgentState {
  last_run: string | null;
  schedule: Schedule;
  trust_files: Trust;
  trust_startup: Trust;
  trust_processes: Trust;
  trust_system: Trust;
  history: AgentRunHistoryEntry[];
  lifetime_co2_savings_g: number;
  lifetime_energy_savings_kwh: number;
  lifetime_runs: number;
  file_filter: FileFilter;
  /** The first recorded run's time; null or absent when the host does not know it. */
  first_run?: string | null;
  [field: string]: unknown;
}

export type TrustField = "trust_files" | "trust_startup" | "trust_processes" | "trust_system";

/** The fields only this page changes; everything else belongs to the host. */
export type PageField = "schedule" | TrustField | "file_filter";
export type PageChange = Partial<Pick<AgentState, PageField>>;

export interface AgentFileCandidate {
  name: string;
  path: string;
  reason: string;
  size_bytes: number;
  co2_savings_g: number;
  recommended_action?: string;
  last_modified: number | null;
}

export interface AgentStartupCandidate {
  name: string;
  raw_name: string;
  reason: string;
  co2_savings_g: number;
  [field: string]: unknown;
}

export interface AgentProcessCandidate {
  name: string;
  pid: number;
  cpu_percent: number;
  ram_mb: number;
  watts: number;
  co2_savings_g: number;
  [field: string]: unknown;
}

export interface AgentSystemSummary {
  cpu_temp_c: number | null;
  ram_used_percent: number;
  disk_used_percent: number;
  battery_health_percent: number | null;
  uptime_hours: number;
  overall_health: "good" | "warning" | "critical";
  ram_band: HealthBand;
  disk_band: HealthBand;
  uptime_band: HealthBand;
}

export interface AgentScanResult {
  files: AgentFileCandidate[];
  startup: AgentStartupCandidate[];
  processes: AgentProcessCandidate[];
  system: AgentSystemSummary;
  total_co2_savings_g: number;
  total_energy_savings_kwh: number;
  total_size_bytes: number;
  scanned_at: string;
}

export interface DailySummaryPreview {
  kind?: "first_run" | "all_clear" | "ready";
  tile_line_1?: string;
  tile_line_2?: string;
  [field: string]: unknown;
}
