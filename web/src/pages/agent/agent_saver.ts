// Writes the agent page's changes into the host's agent record, one write at a time.
//
// The host writes into the same record while the page shows it (daily metrics, cooldowns,
// scheduled runs), and save_agent_state replaces the whole record. So each save reads the
// record again right before writing and applies only the page's own change to it.
import type { AgentState, FileFilter, PageChange } from "./agent_records";

import type { HostCommands } from "../../shell/host_commands";

/** The host commands the saver uses. */
export type SaverHost = Pick<
  HostCommands,
  "get_agent_state" | "save_agent_state" | "reset_file_filter"
>;

export const filter_save_delay_ms = 400;

function is_record(value: unknown): value is AgentState {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

export class AgentRecordSaver {
  private chain: Promise<unknown> = Promise.resolve();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private pending: FileFilter | null = null;

  /** `saved` receives the record as written after each successful save. */
  constructor(
    private readonly host: SaverHost,
    private readonly saved: (state: AgentState) => void,
  ) {}

  /** Runs `work` after every write queued before it; its outcome is the caller's. */
  serial<T>(work: () => Promise<T>): Promise<T> {
    const run = this.chain.then(work, work);
    this.chain = run.catch(() => undefined);
    return run;
  }

  /** Saves a schedule or trust change now. */
  save(change: PageChange): Promise<void> {
    return this.serial(() => this.write(change));
  }

  /** Saves a new filter now, or 400 ms after the last of a burst of changes. */
  save_filter(filter: FileFilter, delayed: boolean): Promise<void> {
    this.cancel_pending();
    if (!delayed) return this.save({ file_filter: filter });
    this.pending = filter;
    this.timer = setTimeout(() => {
      this.flush();
    }, filter_save_delay_ms);
    return Promise.resolve();
  }

  /** Sends a pending delayed save at once (the page is being left). */
  flush(): void {
    const filter = this.pending;
    this.cancel_pending();
    if (filter !== null) void this.save({ file_filter: filter });
  }

  cancel_pending(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.pending = null;
  }

  /** Drops a pending save and has the host put back the default filter; null on failure. */
  reset_filter(): Promise<AgentState | null> {
    this.cancel_pending();
    return this.serial(async () => {
      try {
        const state = await this.host.reset_file_filter();
        if (!is_record(state)) throw new Error("no agent record in the answer");
        return state;
      } catch (error) {
        console.error("[Agent] reset_file_filter failed:", error);
        return null;
      }
    });
  }

  private async write(change: PageChange): Promise<void> {
    let current: unknown;
    try {
      current = await this.host.get_agent_state();
      if (!is_record(current)) throw new Error("no agent record in the answer");
    } catch (error) {
      // Writing the page's older copy instead could roll back what the host wrote since.
      console.error("[Agent] save_agent_state failed: could not read the record:", error);
      return;
    }
    const state: AgentState = { ...current, ...change };
    try {
      await this.host.save_agent_state({ state });
    } catch (error) {
      console.error("[Agent] save_agent_state failed:", error);
      return;
    }
    this.saved(state);
  }
}
