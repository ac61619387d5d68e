import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LoadingScreen } from "./LoadingScreen";
import { loading_message } from "./loading_dots";

describe("loading_message", () => {
  it.each([
    ["Loading activity data...", "Loading activity data"],
    ["Loading system data…", "Loading system data"],
    ["Loading apps. . . ", "Loading apps"],
    ["Loading battery data", "Loading battery data"],
    ["Loading v1.2 data", "Loading v1.2 data"],
  ])("%j", (message, want) => {
    expect(loading_message(message)).toBe(want);
  });
});

describe("LoadingScreen", () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("counts one to three dots every 400 ms, never more", () => {
    vi.useFakeTimers();
    render(<LoadingScreen title="Activity" message="Loading activity data..." />);
    expect(screen.getByText("Loading activity data")).toBeTruthy();
    const seen: string[] = [];
    for (let i = 0; i < 7; i++) {
      seen.push(screen.getByTestId("loading-dots").textContent);
      act(() => {
        vi.advanceTimersByTime(400);
      });
    }
    expect(seen).toEqual([".", "..", "...", ".", "..", "...", "."]);
  });
});
