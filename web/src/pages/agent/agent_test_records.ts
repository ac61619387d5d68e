// Agent records for the tests: the host's defaults with the given fields changed.
import type { AgentState } from "./agent_records";

export function agent_record(fields: Partial<AgentState> = {}): AgentState {
  return {
    last_run: null,
    schedule: "manual",
    trust_files: "ask",
    trust_startup: "ask",
    trust_processes: "ask",
    trust_system: "ask",
    history: [],
    lifetime_co2_savings_g: 0,
    lifetime_energy_savings_kwh: 0,
    lifetime_runs: 0,
    file_filter: {
      folders: ["C:\\Users\\bo\\Downloads", "C:\\Users\\bo\\Desktop", "C:\\Users\\bo\\Documents"],
      min_size_kb: 10240,
      min_age_days: 90,
    },
    ...fields,
  };
}
