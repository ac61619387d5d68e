import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AgentState, FileFilter } from "./agent_records";
import { commands_over } from "../../shell/host_commands";
import { AgentRecordSaver } from "./agent_saver";
import { agent_record } from "./agent_test_records";

function record(fields: Partial<AgentState> = {}): AgentState {
  return agent_record({ file_filter: filter(10240), ...fields });
}

const run = {
  scanned_at: "2026-12-17T10:00:00Z",
  total_co2_savings_g: 12,
  total_energy_savings_kwh: 0.03,
  total_size_bytes: 1,
  candidate_count: 2,
};

/** A host whose record the test changes behind the page's back; logs every call. */
function fake_host(stored: AgentState) {
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const host = {
    stored,
    calls,
    fail: new Set<string>(),
    call: commands_over(async (name, args = {}): Promise<unknown> => {
      calls.push({ name, args });
      await Promise.resolve();
      if (host.fail.has(name)) throw `Failed to ${name}: denied`;
      if (name === "get_agent_state") return structuredClone(host.stored);
      if (name === "save_agent_state") {
        host.stored = args.state as AgentState;
        return null;
      }
      if (name === "reset_file_filter") {
        host.stored = { ...host.stored, file_filter: record().file_filter };
        return host.stored;
      }
      throw `command ${name} not found`;
    }),
    saves: () => calls.filter((c) => c.name === "save_agent_state").map((c) => c.args.state),
  };
  return host;
}

function filter(min_size_kb: number): FileFilter {
  return { folders: ["/home/bo/Downloads"], min_size_kb, min_age_days: 90 };
}

describe("agent record saver", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("sends one save 400 ms after the last of a burst of moves", async () => {
    const host = fake_host(record());
    const saver = new AgentRecordSaver(host.call, () => undefined);
    for (const kb of [2048, 3072, 4096, 5120]) {
      await saver.save_filter(filter(kb), true);
      await vi.advanceTimersByTimeAsync(150);
    }
    await vi.advanceTimersByTimeAsync(249);
    expect(host.saves()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.saves()).toEqual([record({ file_filter: filter(5120) })]);
    await vi.advanceTimersByTimeAsync(5000);
    expect(host.saves()).toHaveLength(1);
  });

  it("reset cancels a pending save", async () => {
    const host = fake_host(record());
    const saver = new AgentRecordSaver(host.call, () => undefined);
    await saver.save_filter(filter(99 * 1024), true);
    const answer = await saver.reset_filter();
    await vi.advanceTimersByTimeAsync(1000);
    expect(host.saves()).toEqual([]);
    expect(host.calls.map((c) => c.name)).toEqual(["reset_file_filter"]);
    expect(answer?.file_filter).toEqual(record().file_filter);
  });

  it("applies the change to the record as the host has it right before the save", async () => {
    const host = fake_host(record());
    const written: AgentState[] = [];
    const saver = new AgentRecordSaver(host.call, (s) => written.push(s));
    await saver.save_filter(filter(4096), true);
    // The scheduler records a run and the samplers add today's figures meanwhile.
    host.stored = {
      ...host.stored,
      history: [run],
      lifetime_runs: 1,
      daily_metrics: { cpu_joules: { "2026-12-17": 5 } },
    };
    await vi.advanceTimersByTimeAsync(400);
    await saver.save({ schedule: "daily" });
    expect(host.stored).toEqual({
      ...record({ schedule: "daily", history: [run], lifetime_runs: 1, file_filter: filter(4096) }),
      daily_metrics: { cpu_joules: { "2026-12-17": 5 } },
    });
    expect(written.at(-1)).toEqual(host.stored);
  });

  it("writes nothing when the record cannot be read again, and goes on with later saves", async () => {
    const host = fake_host(record({ lifetime_runs: 3 }));
    const saver = new AgentRecordSaver(host.call, () => undefined);
    host.fail.add("get_agent_state");
    await saver.save({ schedule: "weekly" });
    expect(host.saves()).toEqual([]);
    host.fail.delete("get_agent_state");
    await saver.save({ trust_system: "skip" });
    expect(host.saves()).toEqual([record({ lifetime_runs: 3, trust_system: "skip" })]);
  });

  it("runs the writes one after another, each on the record the one before left", async () => {
    const host = fake_host(record());
    const saver = new AgentRecordSaver(host.call, () => undefined);
    await Promise.all([
      saver.save({ schedule: "daily" }),
      saver.save({ trust_files: "auto" }),
      saver.save_filter(filter(2048), false),
    ]);
    expect(host.stored).toEqual(
      record({ schedule: "daily", trust_files: "auto", file_filter: filter(2048) }),
    );
    expect(host.calls.map((c) => c.name)).toEqual([
      "get_agent_state",
      "save_agent_state",
      "get_agent_state",
      "save_agent_state",
      "get_agent_state",
      "save_agent_state",
    ]);
  });

  it("sends a pending save at once when the page is left", async () => {
    const host = fake_host(record());
    const saver = new AgentRecordSaver(host.call, () => undefined);
    await saver.save_filter(filter(3072), true);
    saver.flush();
    await vi.advanceTimersByTimeAsync(0);
    expect(host.saves()).toEqual([record({ file_filter: filter(3072) })]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(host.saves()).toHaveLength(1);
  });
});
