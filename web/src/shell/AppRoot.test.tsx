import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../test/fake_host";
import type { Account } from "./account";
import { AppRoot } from "./AppRoot";

function deferred<T>() {
  let resolve: (v: T) => void = () => undefined;
  const promise = new Promise<T>((ok) => (resolve = ok));
  return { promise, resolve };
}

// jsdom has no ResizeObserver; the check box's primitive asks for one.
globalThis.ResizeObserver = class {
  observe() {}
  unobserve() {}
  disconnect() {}
};

describe("AppRoot session check", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
    globalThis.__TOVRA_HOST__ = new FakeHost().reply("is_autostart", () => false);
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    globalThis.__TOVRA_HOST__ = undefined;
  });

  it("keeps a sign-in made after 4 s when the late session answer says there is none", async () => {
    const late = deferred<boolean>();
    const account: Account = {
      restore_session: () => late.promise,
      sign_in: () => Promise.resolve({ error: null }),
      sign_up: () => Promise.resolve({ error: null }),
      sign_out: () => Promise.resolve(),
    };
    render(<AppRoot account={account} />);
    expect(screen.queryByTestId("sign-in")).toBeNull();
    act(() => {
      vi.advanceTimersByTime(4000);
    });
    expect(screen.getByTestId("sign-in")).toBeTruthy();

    fireEvent.change(screen.getByLabelText("Email"), { target: { value: "a@example.test" } });
    fireEvent.change(screen.getByLabelText("Password"), { target: { value: "pw" } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Sign In" }));
      await Promise.resolve();
    });
    expect(screen.getByTestId("title-bar")).toBeTruthy();

    await act(async () => {
      late.resolve(false);
      await late.promise;
    });
    expect(screen.getByTestId("title-bar")).toBeTruthy();
    expect(screen.queryByTestId("sign-in")).toBeNull();
  });
});
