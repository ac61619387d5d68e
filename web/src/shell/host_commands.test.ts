// @vitest-environment node
/// <reference types="node" />
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { commands_over, type HostCommandName } from "./host_commands";

/** Every command name the host's command table lists. */
function host_table_names(): Set<string> {
  const table = readFileSync(
    resolve(import.meta.dirname, "../../../src/shell/command_table.cpp"),
    "utf8",
  );
  const entries = table.slice(table.indexOf("kCommands = {"));
  return new Set(
    [...entries.matchAll(/(?:at_once\(|task\(|\{)"([a-z_]+)"/g)].map((m) => m[1] ?? ""),
  );
}

describe("host commands", () => {
  it("names only commands the host's table has", () => {
    const table = host_table_names();
    expect(table.size).toBeGreaterThan(40);
    const ours = Object.keys(commands_over(() => Promise.resolve(null)));
    expect(ours.filter((name) => !table.has(name))).toEqual([]);
  });

  it.each<{ command: HostCommandName; answer: unknown; reads: unknown }>([
    {
      command: "get_live_system_metrics",
      answer: '{"uptime_seconds":5}',
      reads: { uptime_seconds: 5 },
    },
    { command: "get_live_processes", answer: "[]", reads: [] },
    { command: "get_detailed_processes", answer: [{ Id: 1 }], reads: [{ Id: 1 }] },
    { command: "get_startup_programs", answer: "not json", reads: undefined },
    { command: "get_active_power_mode", answer: "balanced", reads: "balanced" },
    {
      command: "kill_process",
      answer: "Process terminated successfully",
      reads: "Process terminated successfully",
    },
  ])("$command answering $answer reads $reads", async ({ command, answer, reads }) => {
    const asked: unknown[] = [];
    const host = commands_over((name, args) => {
      asked.push([name, args]);
      return Promise.resolve(answer);
    });
    const call = host[command] as (args?: object) => Promise<unknown>;
    expect(await call()).toEqual(reads);
    expect(asked).toEqual([[command, undefined]]);
  });

  it("passes the argument and the host's refusal through", async () => {
    const asked: unknown[] = [];
    const host = commands_over((name, args) => {
      asked.push([name, args]);
      return Promise.reject(`Failed to ${name}`);
    });
    await expect(host.kill_process({ pid: 7 })).rejects.toBe("Failed to kill_process");
    expect(asked).toEqual([["kill_process", { pid: 7 }]]);
  });
});
