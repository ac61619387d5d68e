import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CarbonToast } from "./CarbonToast";

function silent_output(played: number[][]) {
  return () => {
    const chord: number[] = [];
    played.push(chord);
    return {
      state: "running",
      currentTime: 0,
      destination: {},
      createGain: () => ({
        gain: {
          setValueAtTime: () => undefined,
          linearRampToValueAtTime: () => undefined,
          exponentialRampToValueAtTime: () => undefined,
        },
        connect: () => undefined,
      }),
      createOscillator: () => ({
        frequency: {
          set value(f: number) {
            chord.push(f);
          },
        },
        connect: () => undefined,
        start: () => undefined,
        stop: () => undefined,
      }),
    } as unknown as AudioContext;
  };
}

describe("CarbonToast", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("a second saving replaces the first, plays again and restarts the countdown", () => {
    const played: number[][] = [];
    const audio = silent_output(played);
    const onClose = vi.fn();
    const view = render(
      <CarbonToast grams={120} mbFreed={0.6} saving={1} onClose={onClose} audio={audio} />,
    );
    expect(screen.getByText("You just saved 120 g CO₂")).toBeTruthy();
    expect(screen.queryByText(/MB freed/)).toBeNull();
    expect(played).toEqual([[523, 659, 784, 1047]]);

    act(() => {
      vi.advanceTimersByTime(2000);
    });
    view.rerender(
      <CarbonToast grams={1500} mbFreed={1.4} saving={2} onClose={onClose} audio={audio} />,
    );
    expect(screen.getByText("You just saved 1.5 kg CO₂")).toBeTruthy();
    expect(screen.getByText("That's like not driving a car for 8 km")).toBeTruthy();
    expect(screen.getByText("💾 1 MB freed")).toBeTruthy();
    expect(played).toHaveLength(2);

    // The first saving's countdown no longer ends the toast.
    act(() => {
      vi.advanceTimersByTime(2500);
    });
    expect(onClose).not.toHaveBeenCalled();
    act(() => {
      vi.advanceTimersByTime(1500);
    });
    expect(screen.getByTestId("carbon-toast").dataset.phase).toBe("leaving");
    expect(onClose).not.toHaveBeenCalled();
    act(() => {
      vi.advanceTimersByTime(300);
    });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("the close button slides the card out and hands over 300 ms later", () => {
    const onClose = vi.fn();
    render(<CarbonToast grams={5} onClose={onClose} audio={silent_output([])} />);
    expect(screen.getByText("✨")).toBeTruthy();
    act(() => {
      screen.getByRole("button", { name: "Close" }).click();
    });
    act(() => {
      vi.advanceTimersByTime(299);
    });
    expect(onClose).not.toHaveBeenCalled();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
