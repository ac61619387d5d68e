/// <reference types="node" />
// The desktop host as the pages see it, injected before any page script runs: canned answers
// per command, a log of every call, and host events sent on demand.
import type { Page } from "playwright-core";
import type { TovraHost } from "../../src/shell/bridge.ts";

export type Answer =
  | { value: unknown }
  | { error: string }
  | { value: unknown; delay_ms: number }
  | { error: string; delay_ms: number };

export interface HostCall {
  command: string;
  args: Record<string, unknown>;
  at: number;
}

interface HostState {
  calls: HostCall[];
  listeners: { event: string; handler: number; eventId: number }[];
  answers: Record<string, Answer>;
}

declare global {
  var __TOVRA_TEST_HOST__: HostState | undefined;
  // Set by a test harness whose pages talk to a real local account service.
  var __tovra_test_prove: ((address: string, challenge: string) => Promise<string>) | undefined;
}

/** Answers every window operation with null, is_autostart with false (a normal start). */
export const default_answers: Record<string, Answer> = {
  is_autostart: { value: false },
  show_window: { value: null },
  save_snapshot_on_exit: { value: "Snapshot saved for 2026-01-01" },
};

function install(answers: Record<string, Answer>): void {
  const state: HostState = { calls: [], listeners: [], answers };
  let next_event_id = 1;
  globalThis.__TOVRA_TEST_HOST__ = state;
  const host: TovraHost = {
    invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
      state.calls.push({ command, args, at: performance.now() });
      if (command === "plugin:event|listen") {
        const eventId = next_event_id++;
        state.listeners.push({ event: String(args.event), handler: Number(args.handler), eventId });
        return Promise.resolve(eventId);
      }
      if (command === "plugin:event|unlisten") {
        state.listeners = state.listeners.filter((l) => l.eventId !== args.eventId);
        return Promise.resolve(null);
      }
      const answer = state.answers[command] as Answer | undefined;
      const prove = globalThis.__tovra_test_prove;
      if (answer === undefined && command === "prove_account_service" && prove !== undefined) {
        return prove(String(args.address), String(args.challenge));
      }
      if (answer === undefined) {
        // Window operations succeed; any other command the test did not answer is unknown.
        if (command.startsWith("plugin:window|")) return Promise.resolve(null);
        return Promise.reject(`command ${command} not found`);
      }
      const settle = (): Promise<unknown> =>
        "error" in answer ? Promise.reject(answer.error) : Promise.resolve(answer.value);
      if ("delay_ms" in answer) {
        return new Promise((ok) => setTimeout(ok, answer.delay_ms)).then(settle);
      }
      return settle();
    },
  };
  globalThis.__TOVRA_HOST__ = host;
}

export async function inject_host(page: Page, answers: Record<string, Answer> = {}): Promise<void> {
  await page.addInitScript(install, { ...default_answers, ...answers });
}

/** Changes the answer to a command from now on. */
export function set_answer(page: Page, command: string, answer: Answer): Promise<void> {
  return page.evaluate(
    ({ command, answer }) => {
      const state = globalThis.__TOVRA_TEST_HOST__;
      if (state) state.answers[command] = answer;
    },
    { command, answer },
  );
}

export async function host_calls(page: Page): Promise<HostCall[]> {
  return page.evaluate(() => globalThis.__TOVRA_TEST_HOST__?.calls ?? []);
}

/** The calls of the given commands only, in order, as "command args" texts. */
export async function calls_of(page: Page, commands: string[]): Promise<string[]> {
  return (await host_calls(page))
    .filter((c) => commands.includes(c.command))
    .map((c) =>
      Object.keys(c.args).length === 0 ? c.command : `${c.command} ${JSON.stringify(c.args)}`,
    );
}

/** Sends a host event to the page's listeners of it; answers how many there were. */
export async function emit(page: Page, event: string, payload: unknown = null): Promise<number> {
  return page.evaluate(
    ({ event, payload }) => {
      const state = globalThis.__TOVRA_TEST_HOST__;
      const targets = (state?.listeners ?? []).filter((l) => l.event === event);
      for (const l of targets) {
        globalThis.__TOVRA_EVENT_SINK__?.(l.handler, { event, id: l.eventId, payload });
      }
      return targets.length;
    },
    { event, payload },
  );
}
