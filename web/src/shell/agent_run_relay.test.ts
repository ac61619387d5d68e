import { afterEach, describe, expect, it } from "vitest";
import {
  announce_popup_run,
  clear_popup_run,
  read_popup_run,
  stored_popup_run,
} from "./agent_run_relay";

afterEach(() => {
  localStorage.clear();
});

describe("the popup's run as the agent page reads it", () => {
  it("travels whole through local storage and is forgotten once shown", () => {
    const result = { files: [], scanned_at: "2026-12-17T08:00:00Z" };
    announce_popup_run({ status: "done", started_at: "2026-12-17T07:59:00Z", result });
    expect(stored_popup_run()).toEqual({
      status: "done",
      started_at: "2026-12-17T07:59:00Z",
      result,
    });
    clear_popup_run();
    expect(stored_popup_run()).toBeNull();
  });

  it.each([
    [null, null],
    ["not json", null],
    ["null", null],
    ['{"status":"running"}', null],
    ['{"status":"failed","started_at":"t"}', null],
    ['{"status":"later","started_at":"t"}', null],
    ['{"status":"running","started_at":"t"}', { status: "running", started_at: "t" }],
    [
      '{"status":"failed","started_at":"t","error":"scan broke"}',
      { status: "failed", started_at: "t", error: "scan broke" },
    ],
  ])("%j reads as %j", (text, run) => {
    expect(read_popup_run(text)).toEqual(run);
  });
});
