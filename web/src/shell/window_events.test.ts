import { describe, expect, it } from "vitest";
import { dispatch_window_event, window_events } from "./window_events";

describe("dispatch_window_event", () => {
  it("reaches listeners in order before it returns, with its detail", () => {
    const seen: string[] = [];
    const first = (e: Event) => seen.push(`1:${JSON.stringify((e as CustomEvent).detail)}`);
    const second = (e: Event) => seen.push(`2:${JSON.stringify((e as CustomEvent).detail)}`);
    window.addEventListener(window_events.carbonSaved, first);
    window.addEventListener(window_events.carbonSaved, second);
    dispatch_window_event(window_events.carbonSaved, { co2Grams: 10, source: "startup" });
    dispatch_window_event(window_events.carbonSaved);
    window.removeEventListener(window_events.carbonSaved, first);
    window.removeEventListener(window_events.carbonSaved, second);
    expect(seen).toEqual([
      '1:{"co2Grams":10,"source":"startup"}',
      '2:{"co2Grams":10,"source":"startup"}',
      "1:null",
      "2:null",
    ]);
  });
});
