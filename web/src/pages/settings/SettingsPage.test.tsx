import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../../test/fake_host";
import { SettingsPage } from "./SettingsPage";

const hosted = vi.hoisted(() => ({ reset: (): Promise<number> => Promise.resolve(0) }));

vi.mock("../../hosted", () => ({
  current_user: () => Promise.resolve({ user: null, error: null }),
  read_profile_full_name: () => Promise.resolve({ data: null, error: null }),
  reset_savings_history: () => hosted.reset(),
}));

beforeEach(() => {
  localStorage.clear();
  globalThis.__TOVRA_HOST__ = new FakeHost().reply("get_notification_settings", () => ({}));
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  globalThis.__TOVRA_HOST__ = undefined;
});

async function settle(): Promise<void> {
  await act(async () => {
    await Promise.resolve();
  });
}

describe("settings page failures", () => {
  it("keeps the reset dialog open with the error's message, ready for another try", async () => {
    hosted.reset = () => Promise.reject(new Error("Not authenticated"));
    render(<SettingsPage />);
    fireEvent.click(screen.getByRole("button", { name: "Reset savings history" }));
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    expect(screen.getByRole("button", { name: "Resetting..." })).toHaveProperty("disabled", true);
    await settle();
    const dialog = screen.getByRole("dialog");
    expect(dialog.textContent).toContain("Not authenticated");
    expect(screen.getByRole("button", { name: "Reset" })).toHaveProperty("disabled", false);
    expect(screen.queryByTestId("reset-result")).toBeNull();

    // Opening the dialog again starts without the old error.
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("button", { name: "Reset savings history" }));
    expect(screen.getByRole("dialog").textContent).not.toContain("Not authenticated");
  });

  it("says the goal was not saved when local storage refuses it", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("quota", "QuotaExceededError");
    });
    render(<SettingsPage />);
    fireEvent.change(screen.getByLabelText("Monthly CO₂ Target (kg)"), {
      target: { value: "7.5" },
    });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    const status = screen.getByTestId("goal-status");
    expect(status.textContent).toBe("Failed to save goal");
    // Drawn in the failure's red.
    expect(status.className).toContain("text-[#fca5a5]");
  });
});
