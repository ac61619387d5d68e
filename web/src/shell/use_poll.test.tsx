import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { usePoll, usePolledValue } from "./use_poll";

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** A read whose answers the test hands out one at a time. */
function held<T>() {
  const pending: { ok: (v: T) => void; fail: (e: unknown) => void }[] = [];
  const read = vi.fn(() => new Promise<T>((ok, fail) => pending.push({ ok, fail })));
  const settle = async (answer: { value: T } | { error: string }) => {
    const next = pending.shift();
    await act(async () => {
      if ("value" in answer) next?.ok(answer.value);
      else next?.fail(answer.error);
      await Promise.resolve();
    });
  };
  return { read, settle };
}

const tick = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

describe("usePoll", () => {
  it.each([
    { immediate: true, at_once: 1 },
    { immediate: false, at_once: 0 },
  ])("immediate $immediate: skips cycles while one is pending, stops on leaving", async (c) => {
    const { read, settle } = held<number>();
    const { unmount } = renderHook(() => {
      usePoll(read, 1_000, { immediate: c.immediate });
    });
    expect(read).toHaveBeenCalledTimes(c.at_once);
    await tick(1_000);
    expect(read).toHaveBeenCalledTimes(1);
    // Still pending: the next two intervals start nothing.
    await tick(2_000);
    expect(read).toHaveBeenCalledTimes(1);
    await settle({ error: "slow host" });
    await tick(1_000);
    expect(read).toHaveBeenCalledTimes(2);
    await settle({ value: 1 });
    unmount();
    await tick(5_000);
    expect(read).toHaveBeenCalledTimes(2);
  });
});

describe("usePolledValue", () => {
  it("keeps the shown value for an equal answer or a failure, takes a different one", async () => {
    const { read, settle } = held<{ watts: number }>();
    const { result } = renderHook(() => usePolledValue(read, 1_000, { immediate: true }));
    expect(result.current).toBeNull();
    await settle({ value: { watts: 4 } });
    const first = result.current;
    expect(first).toEqual({ watts: 4 });

    await tick(1_000);
    await settle({ value: { watts: 4 } });
    expect(result.current).toBe(first);

    await tick(1_000);
    await settle({ error: "gone" });
    expect(result.current).toBe(first);

    await tick(1_000);
    await settle({ value: { watts: 5 } });
    expect(result.current).toEqual({ watts: 5 });
  });

  it("asks the given comparison whether an answer shows the same", async () => {
    const { read, settle } = held<number>();
    const same = (a: number, b: number) => Math.round(a) === Math.round(b);
    const { result } = renderHook(() => usePolledValue(read, 1_000, { immediate: true, same }));
    await settle({ value: 4.1 });
    await tick(1_000);
    await settle({ value: 4.3 });
    expect(result.current).toBe(4.1);
    await tick(1_000);
    await settle({ value: 4.6 });
    expect(result.current).toBe(4.6);
  });
});
