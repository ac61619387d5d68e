// The latest findings outlive the agent tab: coming back to it shows what is still pending
// instead of asking for a new run.
import type { AgentScanResult } from "./agent_records";

let latest: AgentScanResult | null = null;

export function kept_latest(): AgentScanResult | null {
  return latest;
}

export function keep_latest(result: AgentScanResult | null): void {
  latest = result;
}
