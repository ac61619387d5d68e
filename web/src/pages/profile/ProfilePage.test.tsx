import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../../test/fake_host";
import { ProfilePage } from "./ProfilePage";

interface Hosted {
  user: null | { id: string; email: string; created_at: string };
  session: string;
  row: unknown;
  synced: unknown[];
  outcome: { ok: true } | { ok: false; detail: string };
}
const hosted = vi.hoisted((): Hosted => ({
  user: null,
  session: "",
  row: null,
  synced: [],
  outcome: { ok: true },
}));

vi.mock("../../hosted", () => ({
  current_user: () => Promise.resolve({ user: hosted.user, error: null }),
  session_account_id: () => Promise.resolve(hosted.session),
  read_profile: () => Promise.resolve({ data: hosted.row, error: null }),
  sync_profile: (fields: unknown) => {
    hosted.synced.push(fields);
    return Promise.resolve(hosted.outcome);
  },
}));

function store(record: Record<string, unknown>): void {
  localStorage.setItem("tovra:onboarding_data", JSON.stringify(record));
}

const wizard_record = {
  fullName: "Ann Lee",
  firstName: "Ann",
  lastName: "Lee",
  device: { type: "Laptop", brand: "Dell", model: "XPS 13", yearPurchased: "2024" },
  location: { country: "Netherlands" },
  energy: { provider: "Vandebron" },
  usage: { dailyHours: "5-8", primaryUse: "Work", aiUsage: "Regular" },
  estimatedCarbonIntensity: 116,
  completedAt: "2025-01-31T12:34:56.789Z",
};

const events: string[] = [];
let host: FakeHost;
const on_event = (e: Event) => events.push(e.type);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
  vi.setSystemTime(new Date("2026-03-11T10:00:00Z"));
  localStorage.clear();
  Object.assign(hosted, {
    user: null,
    session: "",
    row: null,
    synced: [],
    outcome: { ok: true },
  });
  events.length = 0;
  host = new FakeHost().reply("set_user_grid_intensity", () => null);
  globalThis.__TOVRA_HOST__ = host;
  window.addEventListener("tovra:countryChanged", on_event);
  window.addEventListener("tovra:providerChanged", on_event);
});

afterEach(() => {
  cleanup();
  globalThis.__TOVRA_HOST__ = undefined;
  vi.useRealTimers();
  window.removeEventListener("tovra:countryChanged", on_event);
  window.removeEventListener("tovra:providerChanged", on_event);
});

async function open(): Promise<void> {
  render(<ProfilePage />);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
  expect(screen.queryByTestId("profile-loading")).toBeNull();
}

async function save(): Promise<void> {
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await vi.advanceTimersByTimeAsync(0);
  });
}

function stored(): Record<string, unknown> {
  return JSON.parse(localStorage.getItem("tovra:onboarding_data") ?? "null") as Record<
    string,
    unknown
  >;
}

describe("ProfilePage", () => {
  it("a new country clears the provider; the save stores, announces and syncs the code", async () => {
    hosted.user = { id: "u1", email: "ann@example.test", created_at: "2025-01-05T12:00:00Z" };
    hosted.row = { first_name: "", last_name: "", full_name: "Ann Marie Lee" };
    store(wizard_record);
    await open();
    expect(screen.getByTestId("profile-name").textContent).toBe("Ann Marie Lee");
    expect(screen.getByText("Member since January 5, 2025")).toBeTruthy();
    expect(screen.getByTestId("energy-mix-badge").textContent).toBe("Green energy mix");

    fireEvent.click(screen.getByRole("button", { name: "Netherlands" }));
    fireEvent.mouseDown(screen.getByRole("option", { name: "Germany" }));
    expect(screen.getByRole("button", { name: "Select provider…" })).toBeTruthy();
    expect(screen.getByTestId("energy-mix-badge").textContent).toBe("Unknown energy mix");
    expect(screen.getByTestId("estimated-intensity").textContent).toBe("330");
    // Nothing is stored before "Save".
    expect(stored()).toMatchObject({ location: { country: "Netherlands" } });

    await save();
    expect(stored()).toMatchObject({
      fullName: "Ann Marie Lee",
      location: { country: "Germany" },
      energy: { provider: "" },
      estimatedCarbonIntensity: 330,
      completedAt: "2025-01-31T12:34:56.789Z",
    });
    expect(stored().annualEmissionsKg).toBeCloseTo(0.325 * 0.33 * 360, 10);
    expect(events).toEqual(["tovra:countryChanged", "tovra:providerChanged"]);
    // The host's scheduled scans get the new figure with the save, not at the next Agent visit.
    expect(host.calls).toEqual([{ command: "set_user_grid_intensity", args: { gPerKwh: 330 } }]);
    expect(hosted.synced).toEqual([
      {
        accountId: "u1",
        firstName: "Ann",
        lastName: "Marie Lee",
        fullName: "Ann Marie Lee",
        country: "DE",
      },
    ]);
    expect(screen.getByRole("status").textContent).toBe("Profile saved successfully.");

    // A second save without changes announces again; the message goes after 6 s.
    await save();
    expect(events).toHaveLength(4);
    act(() => {
      vi.advanceTimersByTime(5999);
    });
    expect(screen.queryByRole("status")).not.toBeNull();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(screen.queryByRole("status")).toBeNull();
  });

  it.each([
    ["entered by another account", "u1"],
    ["of no known account", undefined],
  ])("names %s are neither shown nor sent; the machine's answers are", async (_, owner) => {
    hosted.user = { id: "u2", email: "bo@example.test", created_at: "2025-02-01T12:00:00Z" };
    store({ ...wizard_record, namesAccountId: owner });
    await open();
    expect(screen.getByTestId("profile-name").textContent).toBe("No name set");
    expect(screen.getByRole("button", { name: "Netherlands" })).toBeTruthy();
    await save();
    expect(stored()).toMatchObject({
      fullName: "",
      firstName: "",
      lastName: "",
      namesAccountId: "u2",
      location: { country: "Netherlands" },
      energy: { provider: "Vandebron" },
    });
    expect(hosted.synced).toEqual([
      { accountId: "u2", firstName: "", lastName: "", fullName: "", country: "NL" },
    ]);
  });

  it("shows the names the signed-in account entered itself when it has no row", async () => {
    hosted.user = { id: "u1", email: "ann@example.test", created_at: "2025-01-05T12:00:00Z" };
    store({ ...wizard_record, namesAccountId: "u1" });
    await open();
    expect(screen.getByTestId("profile-name").textContent).toBe("Ann Lee");
  });

  it("a save while the service is away keeps the names for the stored session's account", async () => {
    hosted.session = "u3";
    hosted.outcome = { ok: false, detail: "no authenticated email" };
    store(wizard_record);
    await open();
    fireEvent.change(screen.getByPlaceholderText("Your first name"), { target: { value: "Cy" } });
    await save();
    expect(stored()).toMatchObject({ firstName: "Cy", namesAccountId: "u3" });
  });

  it("signed out: local names are not shown, the save still stores and reports the failed sync", async () => {
    hosted.outcome = { ok: false, detail: "no authenticated email" };
    store({ ...wizard_record, completedAt: undefined, usage: { dailyHours: "" } });
    await open();
    expect(screen.getByTestId("profile-name").textContent).toBe("No name set");
    expect(screen.getByTestId("profile-email").textContent).toBe("—");
    await save();
    expect(screen.getByRole("status").textContent).toBe(
      "Saved locally, but portal sync failed.no authenticated email",
    );
    const record = stored();
    expect(record.completedAt).toBe("2026-03-11T10:00:00.000Z");
    expect([record.dailyEnergyKwh, record.monthlyEmissionsKg, record.annualEmissionsKg]).toEqual([
      0, 0, 0,
    ]);
    expect(events).toEqual(["tovra:countryChanged", "tovra:providerChanged"]);
  });

  it("a typed provider shows as the closed control's label and is kept by a save", async () => {
    hosted.user = { id: "u1", email: "ann@example.test", created_at: "2025-01-05T12:00:00Z" };
    store({ ...wizard_record, energy: { provider: "Greenchoice" } });
    await open();
    expect(screen.getByRole("button", { name: "Greenchoice" })).toBeTruthy();
    expect(screen.queryByPlaceholderText("Type a custom value…")).toBeNull();
    expect(screen.getByTestId("estimated-intensity").textContent).toBe("254");
    await save();
    expect(stored()).toMatchObject({
      energy: { provider: "Greenchoice" },
      estimatedCarbonIntensity: 254,
    });
  });

  it("a stored record that does not parse leaves the empty form, and a save replaces it", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    localStorage.setItem("tovra:onboarding_data", "{broken");
    await open();
    expect(errors.mock.calls[0]?.[0]).toBe("[Profile] Failed to load onboarding prefs:");
    expect(screen.getByRole("button", { name: "Pick a country first" })).toBeTruthy();
    await save();
    expect(stored()).toMatchObject({ location: { country: "" }, device: { type: "Laptop" } });
    errors.mockRestore();
  });
});
