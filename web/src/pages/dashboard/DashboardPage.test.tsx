import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../../test/fake_host";
import { DashboardPage } from "./DashboardPage";

// The hosted service as the dashboard reads it; each test sets the answers.
interface Answer<T> {
  data: T;
  error: unknown;
}
interface Hosted {
  user: null | { id: string; email: string; user_metadata: Record<string, unknown> };
  profile: Answer<unknown>;
  week: Answer<unknown[]>;
  month: Answer<unknown[]>;
  history: Answer<unknown[]>;
  reads: number;
}
const hosted = vi.hoisted((): Hosted => ({
  user: null,
  profile: { data: null, error: null },
  week: { data: [], error: null },
  month: { data: [], error: null },
  history: { data: [], error: null },
  reads: 0,
}));

vi.mock("../../hosted", () => ({
  current_user: () => Promise.resolve({ user: hosted.user, error: null }),
  read_profile_names: () => Promise.resolve(hosted.profile),
  read_week_emissions: () => {
    hosted.reads += 1;
    return Promise.resolve(hosted.week);
  },
  read_month_savings: () => Promise.resolve(hosted.month),
  read_savings_history: () => Promise.resolve(hosted.history),
}));

let host: FakeHost;
let cpu: unknown;
let gpu: unknown;

beforeEach(() => {
  vi.useFakeTimers({
    toFake: ["setTimeout", "setInterval", "clearInterval", "clearTimeout", "Date"],
  });
  vi.setSystemTime(new Date("2026-03-11T10:00:00"));
  localStorage.clear();
  Object.assign(hosted, {
    user: null,
    profile: { data: null, error: null },
    week: { data: [], error: null },
    month: { data: [], error: null },
    history: { data: [], error: null },
    reads: 0,
  });
  cpu = { current_watts: 0, accumulated_joules_today: 0 };
  gpu = { current_watts: 0, accumulated_joules_today: 0 };
  host = new FakeHost()
    .reply("get_cpu_realtime_watts", () => {
      if (typeof cpu === "string") throw cpu;
      return cpu;
    })
    .reply("get_gpu_energy_status", () => gpu);
  globalThis.__TOVRA_HOST__ = host;
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  globalThis.__TOVRA_HOST__ = undefined;
});

async function settle(): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}

function polls(): number {
  return host.commands().filter((c) => c === "get_cpu_realtime_watts").length;
}

function live_texts(): string[] {
  return screen.getAllByTestId("live-cell").map((c) => c.textContent);
}

describe("DashboardPage", () => {
  it("signed out: the plain greeting, zero savings, no week and spinners", async () => {
    render(<DashboardPage />);
    await settle();
    // The first visit is greeted as one; the next as a return.
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Welcome");
    cleanup();
    render(<DashboardPage />);
    await settle();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Welcome back");
    expect(screen.getByTestId("co2-saved-value").textContent).toBe("0.0");
    expect(screen.getByTestId("energy-saved-value").textContent).toBe("0.00");
    expect(screen.getByTestId("expenses-saved-value").textContent).toBe("€0.00");
    expect(screen.getByText("based on Netherlands energy price")).toBeTruthy();
    expect(screen.getByText("Collecting data...")).toBeTruthy();
    expect(screen.getAllByTestId("live-spinner")).toHaveLength(4);
    expect(screen.getByTestId("tip-of-the-day").textContent).toBe("");
    expect(screen.getByText("No scan data yet")).toBeTruthy();
    expect(hosted.reads).toBe(0);
  });

  it("polls at once and every 5 s, keeps the last figures on a failure, and stops when closed", async () => {
    const view = render(<DashboardPage />);
    await settle();
    expect(polls()).toBe(1);
    cpu = { current_watts: 15, accumulated_joules_today: 2_700_000 };
    gpu = { current_watts: 5, accumulated_joules_today: 900_000 };
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5000);
    });
    expect(polls()).toBe(2);
    // No country: two columns each, no money. Intensity is the global default, 459 g/kWh.
    expect(live_texts()).toEqual([
      "20.0 WDrawing right now",
      "9.2 gCO2/hPer hour",
      "1000.0 WhEnergy used",
      "459 gCO2Carbon emitted",
    ]);
    expect(screen.queryAllByTestId("live-spinner")).toHaveLength(0);
    // 11 March is day 70, tip 0: 459 g so far and 9.18 g an hour for the 14 hours left.
    expect(screen.getByTestId("tip-of-the-day").textContent).toBe(
      "At this rate, your laptop will emit about 588 g CO2 today.",
    );

    cpu = "counter unavailable";
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5000);
    });
    expect(polls()).toBe(3);
    expect(live_texts()[0]).toBe("20.0 WDrawing right now");

    view.unmount();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(20_000);
    });
    expect(polls()).toBe(3);
  });

  it("with a country the money cells appear, priced in that country", async () => {
    localStorage.setItem(
      "tovra:onboarding_data",
      JSON.stringify({ location: { country: "Germany" }, energy: { provider: "" } }),
    );
    cpu = { current_watts: 10, accumulated_joules_today: 3_600_000 };
    render(<DashboardPage />);
    await settle();
    expect(live_texts()).toEqual([
      "10.0 WDrawing right now",
      "3.3 gCO2/hPer hour",
      "€0.10Per day at this rate",
      "1000.0 WhEnergy used",
      "330 gCO2Carbon emitted",
      "€0.40Energy cost",
    ]);
    expect(screen.getByText("based on Germany energy price")).toBeTruthy();
  });

  it("prices saved energy and the last scan's files at the effective intensity", async () => {
    // Germany with a tier-A provider: 330 x 0.15 = 49.5 g/kWh on every page.
    localStorage.setItem(
      "tovra:onboarding_data",
      JSON.stringify({ location: { country: "Germany" }, energy: { provider: "Naturstrom" } }),
    );
    // A summary written with the host's 5.2 kg per GB: the card prices the size itself.
    localStorage.setItem(
      "lastScanData",
      JSON.stringify({
        total_files: 40,
        summary: {
          quick_wins: { total_size: 10 * 1024 ** 3, total_co2: 52, folder_count: 1 },
          personal: { total_size: 0, total_co2: 0, folder_count: 0 },
          system: { total_size: 0, total_co2: 0, folder_count: 0 },
        },
      }),
    );
    hosted.user = { id: "u1", email: "dee@example.test", user_metadata: {} };
    hosted.history = {
      data: [{ date: "2026-03-02", co2_grams_saved: 990, source: "clean" }],
      error: null,
    };
    cpu = { current_watts: 10, accumulated_joules_today: 3_600_000 };
    render(<DashboardPage />);
    await settle();
    // 0.99 kg / 0.0495 kg per kWh = 20 kWh, not 0.99 / 0.33 = 3 kWh.
    expect(screen.getByTestId("energy-saved-value").textContent).toBe("20.0");
    expect(live_texts()[1]).toBe("0.5 gCO2/hPer hour");
    // 10 GB: 0.6 / 1024 x 10 x 3 x 0.0495 + 0.12 x 10 = 1.2 kg, as the cleaning page says.
    const card = screen.getByText("Potential CO₂ Savings").closest("div")?.parentElement;
    expect(card?.textContent).toContain("1.2 kg");
    expect(card?.textContent).not.toContain("52.0 kg");
  });

  it("greets the user and shows the week, streak, totals and sources it loaded", async () => {
    hosted.user = { id: "u1", email: "dee.x@example.test", user_metadata: {} };
    hosted.profile = { data: { first_name: "Dee", full_name: "Dee X" }, error: null };
    hosted.week = {
      data: [
        { date: "2026-03-11", total_co2_grams: 1200 },
        { date: "2026-03-10", total_co2_grams: 600 },
        { date: "2026-03-08", total_co2_grams: 200 },
      ],
      error: null,
    };
    hosted.month = {
      data: [
        { co2_grams_saved: 300, source: "clean" },
        { co2_grams_saved: 40, source: "mystery" },
      ],
      error: null,
    };
    hosted.history = {
      data: [
        { date: "2026-01-10", co2_grams_saved: 1270, source: "clean" },
        { date: "2026-03-02", co2_grams_saved: 300, source: "clean" },
        { date: "2025-12-01", co2_grams_saved: 500, source: "process" },
      ],
      error: null,
    };
    localStorage.setItem("tovra:dashboard_seen", "true");
    render(<DashboardPage />);
    await settle();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Welcome back, Dee");
    expect(screen.getByTestId("co2-saved-value").textContent).toBe("2.1");
    // 1.57 kg of file cleaning; no country: K = 0.459, so 3.42 kWh at €0.28.
    expect(screen.getByTestId("energy-saved-value").textContent).toBe("3.4");
    expect(screen.getByTestId("expenses-saved-value").textContent).toBe("€0.96");
    expect(screen.getByTestId("year-to-date").textContent).toBe("1.6 kg");
    expect(screen.getAllByTestId("month-name").map((n) => n.textContent)).toEqual([
      "January",
      "February",
      "March",
    ]);
    expect(screen.getAllByTestId("month-actual").map((n) => n.textContent)).toEqual([
      "1.3",
      "0.0",
      "0.3",
    ]);
    // "Other" (0.04 kg) is hidden and left out of the month's total.
    expect(screen.getByTestId("month-total").textContent).toBe("0.3 / 10.0 kg");
    expect(screen.getAllByTestId("source-segment")).toHaveLength(1);
    expect(screen.getByTestId("weekly-emissions").textContent).toContain(
      "Total this week: 2.00 kg CO₂",
    );
    // Oldest at the left, today at the right, as the activity page draws its week.
    expect(screen.getAllByTestId("week-bar").map((b) => b.textContent)).toEqual([
      "—",
      "—",
      "—",
      "0.20kg",
      "—",
      "0.60kg",
      "1.20kg",
    ]);
    expect(screen.getAllByTestId("week-day").at(-1)?.dataset.date).toBe("2026-03-11");
    const streak = screen.getByText("Days in a row").parentElement;
    expect(streak?.textContent).toContain("Clean Streak2");
  });

  it("failed reads: the week stays collecting, the month's sources count as none", async () => {
    hosted.user = { id: "u1", email: "dee@example.test", user_metadata: {} };
    hosted.week = { data: [], error: { message: "refused" } };
    hosted.month = { data: [{ co2_grams_saved: 900, source: "clean" }], error: { message: "no" } };
    render(<DashboardPage />);
    await settle();
    expect(screen.getByText("Collecting data...")).toBeTruthy();
    expect(screen.getByTestId("month-total").textContent).toBe("0.0 / 10.0 kg");
  });

  it("shows today's bar from the live counters while today's row has not been stored", async () => {
    hosted.user = { id: "u1", email: "dee@example.test", user_metadata: {} };
    hosted.week = { data: [{ date: "2026-03-10", total_co2_grams: 600 }], error: null };
    // 0.0065 kWh today at 459 g/kWh: 3 g so far.
    cpu = { current_watts: 10, accumulated_joules_today: 23_400 };
    render(<DashboardPage />);
    await settle();
    expect(live_texts()).toContain("3 gCO2Carbon emitted");
    const bars = screen.getAllByTestId("week-bar").map((b) => b.textContent);
    expect(bars.slice(-2)).toEqual(["0.60kg", "3.0g"]);
    expect(screen.getByTestId("weekly-emissions").textContent).toContain(
      "Total this week: 0.60 kg CO₂",
    );
  });

  it("an empty week shows seven dashed 8 px bars", async () => {
    hosted.user = { id: "u1", email: "dee@example.test", user_metadata: {} };
    render(<DashboardPage />);
    await settle();
    const bars = screen.getAllByTestId("week-bar");
    expect(bars.map((b) => [b.textContent, b.style.height])).toEqual(Array(7).fill(["—", "8px"]));
  });

  it("reloads on a saving, takes a completed scan and reads the country again", async () => {
    hosted.user = { id: "u1", email: "dee@example.test", user_metadata: {} };
    render(<DashboardPage />);
    await settle();
    expect(hosted.reads).toBe(1);
    await act(async () => {
      window.dispatchEvent(new CustomEvent("tovra:carbonSaved", { detail: { co2Grams: 5 } }));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(hosted.reads).toBe(2);

    const scan = {
      total_files: 4321,
      summary: {
        quick_wins: { total_size: 2 * 1024 ** 3, total_co2: 0.25, folder_count: 1 },
        personal: { total_size: 0, total_co2: 0, folder_count: 0 },
        system: { total_size: 0, total_co2: 0, folder_count: 0 },
      },
    };
    act(() => {
      window.dispatchEvent(new CustomEvent("tovra:scanCompleted", { detail: scan }));
    });
    expect(JSON.parse(localStorage.getItem("lastScanData") ?? "null")).toEqual(scan);
    expect(screen.getByText("2.0 GB")).toBeTruthy();
    expect(screen.getByText("4,321")).toBeTruthy();
    expect(screen.getByText("Ready to clean")).toBeTruthy();

    expect(screen.getByText("based on Netherlands energy price")).toBeTruthy();
    localStorage.setItem(
      "tovra:onboarding_data",
      JSON.stringify({ location: { country: "France" } }),
    );
    act(() => {
      window.dispatchEvent(new CustomEvent("tovra:countryChanged"));
    });
    expect(screen.getByText("based on France energy price")).toBeTruthy();
    localStorage.setItem(
      "tovra:onboarding_data",
      JSON.stringify({ location: { country: "Japan" } }),
    );
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: "tovra:onboarding_data" }));
    });
    expect(screen.getByText("based on Japan energy price")).toBeTruthy();
  });

  it("a stored scan that does not parse counts as none", async () => {
    localStorage.setItem("lastScanData", "{broken");
    render(<DashboardPage />);
    await settle();
    expect(screen.getAllByText("Run a scan to see results")).toHaveLength(3);
  });

  it("Run Full File Scan asks the cleaning page for a full scan", async () => {
    const asked: unknown[] = [];
    const on_nav = (e: Event) =>
      asked.push([(e as CustomEvent).detail, localStorage.getItem("tovra:triggerFullScan")]);
    window.addEventListener("tovra:navigateTo", on_nav);
    try {
      render(<DashboardPage />);
      await settle();
      fireEvent.click(screen.getByRole("button", { name: "Run Full File Scan" }));
      expect(asked).toEqual([["clean", "true"]]);
    } finally {
      window.removeEventListener("tovra:navigateTo", on_nav);
    }
  });

  it("the chooser's lists: one open at a time, closed by a choice or a press outside", async () => {
    render(<DashboardPage />);
    await settle();
    const month = screen.getByRole("button", { name: "January ▾" });
    const year = screen.getByRole("button", { name: "2026 ▾" });
    fireEvent.click(month);
    expect(screen.getByRole("listbox", { name: "Month" })).toBeTruthy();
    fireEvent.click(year);
    expect(screen.queryByRole("listbox", { name: "Month" })).toBeNull();
    fireEvent.click(screen.getByRole("option", { name: "2025" }));
    expect(screen.queryByRole("listbox")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "January ▾" }));
    fireEvent.click(screen.getByRole("option", { name: "November" }));
    expect(screen.getAllByTestId("month-name").map((n) => n.textContent)).toEqual([
      "November",
      "December",
      "January",
    ]);
    fireEvent.click(screen.getByRole("button", { name: "2025 ▾" }));
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("listbox")).toBeNull();
  });
});
