import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAnimatedScore } from "./use_animated_score";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame", "performance"] });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** Runs the display frames for `ms` and answers the lowest score shown meanwhile. */
function lowest_over(ms: number, shown: () => number): number {
  let low = shown();
  for (let t = 0; t < ms; t += 16) {
    act(() => {
      vi.advanceTimersByTime(16);
    });
    low = Math.min(low, shown());
  }
  return low;
}

describe("useAnimatedScore", () => {
  it("runs the first score up from 0, then moves from the shown score, never back to 0", () => {
    const { result, rerender } = renderHook(({ score }) => useAnimatedScore(score), {
      initialProps: { score: null as number | null },
    });
    expect(result.current).toBe(0);
    rerender({ score: 84 });
    expect(lowest_over(600, () => result.current)).toBe(0);
    expect(result.current).toBe(84);

    rerender({ score: 85 });
    expect(lowest_over(600, () => result.current)).toBe(84);
    expect(result.current).toBe(85);

    // A change in the middle of a move starts from where the ring is.
    rerender({ score: 60 });
    act(() => {
      vi.advanceTimersByTime(250);
    });
    const midway = result.current;
    expect(midway).toBeGreaterThan(60);
    expect(midway).toBeLessThan(85);
    rerender({ score: 70 });
    expect(lowest_over(600, () => result.current)).toBeGreaterThanOrEqual(Math.min(midway, 70));
    expect(result.current).toBe(70);

    // The same score again starts nothing.
    rerender({ score: 70 });
    expect(lowest_over(100, () => result.current)).toBe(70);
  });
});
