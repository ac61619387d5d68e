/// <reference types="node" />
// The activity page in Debian's chromium with the fake host and the local account service.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { calls_of, set_answer, type Answer } from "./fake_host.ts";
import { Harness, screenshot_path, sign_in, type TestAccount } from "./harness.ts";

let harness: Harness;

beforeAll(async () => {
  harness = await Harness.start();
});

afterAll(async () => {
  await harness.stop();
});

const onboarded = { "tovra:onboarding_completed": "true" };

function local_date(at: Date): string {
  const two = (n: number) => String(n).padStart(2, "0");
  return `${String(at.getFullYear())}-${two(at.getMonth() + 1)}-${two(at.getDate())}`;
}

const today = local_date(new Date());

function days_ago(n: number): string {
  const at = new Date();
  at.setDate(at.getDate() - n);
  return local_date(at);
}

function snapshot(date: string, uptime: number, apps: unknown[] = []) {
  return {
    date,
    uptime_hours: uptime,
    total_memory_gb: 16,
    used_memory_gb: 9.5,
    top_apps: apps,
    top_background: [],
    total_co2_grams: 12.3,
    snapshot_time: `${date}T09:00:00+00:00`,
  };
}

const detailed = [
  {
    Name: "chrome",
    Id: 11,
    MemoryMB: 1024,
    CpuSeconds: 500,
    HasWindow: true,
    WindowTitle: "<b>Inbox</b>",
    Path: "C:\\Chrome\\chrome.exe",
    Company: "Google",
    ProductName: "Google Chrome",
    DisplayName: "Google Chrome",
    Safety: "",
  },
  { Name: "chrome", Id: 12, MemoryMB: 512, CpuSeconds: 100, HasWindow: true },
  { Name: "svchost", Id: 700, MemoryMB: 80, CpuSeconds: 5, HasWindow: false },
  { Name: "MsMpEng", Id: 800, MemoryMB: 200, HasWindow: false, Safety: "Mandatory" },
];

const startup = [
  { Name: "Spotify", DisplayName: "", Command: "C:\\Spotify.exe /min", Location: "HKCU\\Run" },
  { Name: "spotify", DisplayName: "", Command: "dup", Location: "HKCU\\Run" },
  { Name: "RtkAudUService", DisplayName: "Realtek Audio", Command: "rtk.exe", Location: "HKLM" },
  { Name: "disabled_Slack", DisplayName: "", Command: "slack.exe", Location: "Startup" },
];

function answers(overrides: Record<string, Answer> = {}): Record<string, Answer> {
  return {
    get_live_processes: {
      value: JSON.stringify([{ pid: 11, name: "chrome.exe", memory_mb: 900, cpu_percent: 3 }]),
    },
    get_detailed_processes: { value: JSON.stringify(detailed) },
    get_startup_programs: { value: JSON.stringify(startup) },
    get_live_system_metrics: {
      value: JSON.stringify({ memory: { used_gb: 9.5, total_gb: 16 }, uptime_seconds: 10_000 }),
    },
    get_cpu_realtime_watts: { value: { current_watts: 20 } },
    backfill_weekly_uptime: { value: 2 },
    save_daily_snapshot: { value: `Snapshot saved for ${today}` },
    get_weekly_snapshots: { value: [snapshot(today, 6.5, [{ name: "chrome" }])] },
    get_sleep_hibernate_stats: {
      value: {
        total_sleep_hours: 10,
        total_shutdown_hours: 0,
        total_active_hours: 40,
        fast_startup_detected: true,
        estimated_sleep_energy_kwh: 0.1234,
        estimated_sleep_co2_grams: 47.63,
        estimated_yearly_waste_kwh: 0.62,
        estimated_yearly_waste_co2_kg: 0.24,
      },
    },
    get_system_info: { value: JSON.stringify({ os: { Caption: "Windows 11 Pro" } }) },
    kill_process: { value: "Process terminated successfully" },
    toggle_startup_program: {
      value: JSON.stringify({ action: "disable", name: "Spotify", found: true }),
    },
    shutdown_computer: { value: "Shutting down in 5 seconds..." },
    ...overrides,
  };
}

async function open_activity(
  account: TestAccount,
  overrides: Record<string, Answer> = {},
  before_tab?: (page: Page) => Promise<void>,
): Promise<Page> {
  const context = await harness.context();
  const page = await harness.open_main(context, {
    storage: onboarded,
    answers: answers(overrides),
  });
  await sign_in(page, account);
  if (before_tab) await before_tab(page);
  await page.getByRole("button", { name: "Activity" }).click();
  return page;
}

describe("activity page", () => {
  it("shows the summary cards' lines whole", async () => {
    const account = await harness.account("cards");
    const page = await open_activity(account);
    try {
      await page.getByTestId("activity-page").waitFor();
      const memory = page.getByTestId("summary-card").filter({ hasText: "Total Memory Usage" });
      await expect
        .poll(() => memory.getByTestId("summary-line").textContent())
        .toBe("of 16.0 GB total · 1.5 GB apps, 0.3 GB background");
      const lines = page.getByTestId("summary-line");
      for (const line of await lines.all()) {
        const [scroll, client] = await line.evaluate((e) => [e.scrollWidth, e.clientWidth]);
        expect(scroll).toBeLessThanOrEqual(client);
      }
      await page
        .getByTestId("activity-page")
        .screenshot({ path: screenshot_path("activity-summary-cards.png") });
    } finally {
      await page.context().close();
    }
  });

  it("never shows memory parts that exceed the whole", async () => {
    // Processes share memory, so their figures add up to more than the machine uses.
    const account = await harness.account("parts");
    const page = await open_activity(account, {
      get_detailed_processes: {
        value: JSON.stringify([
          { Name: "code", Id: 5, MemoryMB: 0.1 * 1024, CpuSeconds: 1, HasWindow: true },
          { Name: "WebKitWebProcess", Id: 6, MemoryMB: 3 * 1024, CpuSeconds: 1, HasWindow: false },
          { Name: "gnome-shell", Id: 7, MemoryMB: 2.3 * 1024, CpuSeconds: 1, HasWindow: false },
        ]),
      },
      get_live_system_metrics: {
        value: JSON.stringify({ memory: { used_gb: 4.5, total_gb: 23.5 }, uptime_seconds: 10 }),
      },
    });
    try {
      await page.getByTestId("activity-page").waitFor();
      const memory = page.getByTestId("summary-card").filter({ hasText: "Total Memory Usage" });
      await expect
        .poll(() => memory.getByTestId("summary-line").textContent())
        .toBe("of 23.5 GB total · 0.1 GB apps, 4.4 GB background");
      expect(await memory.innerText()).toContain("4.5 GB");
    } finally {
      await page.context().close();
    }
  });

  it("keeps the End Process dialog with each failing PID, then records the saving", async () => {
    const account = await harness.account("bo");
    const page = await open_activity(account, {
      kill_process: { error: "Failed to kill process: Access is denied." },
    });
    try {
      await page.getByTestId("activity-page").waitFor();
      await page.getByRole("button", { name: "Stop application" }).click();
      const dialog = page.getByRole("dialog", { name: "End Process?" });
      expect(await dialog.innerText()).toContain("PID: 11, 12 (2 instances)");
      await dialog.getByRole("button", { name: "End Process" }).click();
      await expect
        .poll(() => page.getByTestId("end-process-error").textContent())
        .toBe(
          "PID 11: Failed to kill process: Access is denied.; PID 12: Failed to kill process: Access is denied.",
        );
      expect(await calls_of(page, ["kill_process"])).toEqual([
        'kill_process {"pid":11}',
        'kill_process {"pid":12}',
      ]);
      expect(await dialog.count()).toBe(1);

      await set_answer(page, "kill_process", { value: "Process 11 terminated successfully" });
      const refreshes = (await calls_of(page, ["get_detailed_processes"])).length;
      await dialog.getByRole("button", { name: "End Process" }).click();
      await dialog.waitFor({ state: "detached" });
      await expect
        .poll(async () =>
          (await harness.service.rows("carbon_savings"))
            .filter((r) => r.user_id === account.id)
            .map((r) => [r.source, r.description]),
        )
        .toEqual([["process", "Ended chrome (2 instances) | gi=0.459"]]);
      const [saved] = (await harness.service.rows("carbon_savings")).filter(
        (r) => r.user_id === account.id,
      );
      // 1536 MB at 0.459 kg/kWh: 0.375 x 1.5 x 3 / 1000 x 0.459 + 0.002 x 1.5 kg.
      expect(Number(saved.co2_grams_saved)).toBeCloseTo(3.7745, 3);
      await expect
        .poll(async () => (await calls_of(page, ["get_detailed_processes"])).length)
        .toBe(refreshes + 1);
    } finally {
      await page.context().close();
    }
  });

  it("disables a startup entry: records 10 g and shows the notice; enable needs no button for Keep", async () => {
    const account = await harness.account("cy");
    const page = await open_activity(account);
    try {
      await page.getByTestId("activity-page").waitFor();
      const rows = page.getByTestId("startup-row");
      expect(await rows.allInnerTexts()).toHaveLength(3);
      const realtek = rows.filter({ hasText: "Realtek Audio" });
      expect(await realtek.getByRole("button").count()).toBe(0);
      expect(await realtek.innerText()).toContain("Enabled");
      const slack = rows.filter({ hasText: "Slack" });
      expect(await slack.getByRole("button", { name: "Enable" }).count()).toBe(1);

      await rows.filter({ hasText: "Spotify" }).getByRole("button", { name: "Disable" }).click();
      const dialog = page.getByRole("dialog", { name: "Disable Startup Program?" });
      expect(await dialog.innerText()).toContain("Prevent Spotify from starting with Windows?");
      await dialog.getByRole("button", { name: "Disable" }).click();
      await dialog.waitFor({ state: "detached" });
      expect(await calls_of(page, ["toggle_startup_program"])).toEqual([
        'toggle_startup_program {"name":"Spotify","enabled":false}',
      ]);
      expect(await page.getByTestId("startup-notice").innerText()).toBe(
        "Disabled. Reboot to stop the program from launching on next startup.",
      );
      expect(await rows.filter({ hasText: "Spotify" }).innerText()).toContain("Disabled");
      await expect
        .poll(async () =>
          (await harness.service.rows("carbon_savings"))
            .filter((r) => r.user_id === account.id)
            .map((r) => [r.source, Number(r.co2_grams_saved), r.description]),
        )
        .toEqual([["startup", 10, "Disabled startup program: Spotify | gi=0.459"]]);
    } finally {
      await page.context().close();
    }
  });

  it("shows a failed enable in the dialog and its restore notice after success", async () => {
    const account = await harness.account("di");
    const page = await open_activity(account, {
      toggle_startup_program: {
        error: "Could not find startup entry to enable for 'disabled_Slack'. Raw: {}",
      },
    });
    try {
      await page.getByTestId("activity-page").waitFor();
      await page.getByRole("button", { name: "Enable" }).click();
      const dialog = page.getByRole("dialog", { name: "Enable Startup Program?" });
      await dialog.getByRole("button", { name: "Enable" }).click();
      await expect
        .poll(() => page.getByTestId("startup-dialog-error").textContent())
        .toBe("Could not find startup entry to enable for 'disabled_Slack'. Raw: {}");
      await set_answer(page, "toggle_startup_program", {
        value: JSON.stringify({
          action: "enable",
          restore_results: [{ action: "restore_failed", reason: "write_failed" }],
        }),
      });
      const reloads = (await calls_of(page, ["get_startup_programs"])).length;
      await dialog.getByRole("button", { name: "Enable" }).click();
      await dialog.waitFor({ state: "detached" });
      expect(await page.getByTestId("startup-notice").innerText()).toBe(
        "Couldn't automatically restore disabled_Slack's launch command. You may need to reinstall or re-enable it from its own Settings.",
      );
      expect((await calls_of(page, ["get_startup_programs"])).length).toBe(reloads + 1);
      expect(
        (await harness.service.rows("carbon_savings")).filter((r) => r.user_id === account.id),
      ).toEqual([]);
    } finally {
      await page.context().close();
    }
  });

  it("calls shutdown_computer from Full Shutdown and shows its failure in the page error", async () => {
    const account = await harness.account("ed");
    const page = await open_activity(account, {
      shutdown_computer: { error: "Failed to invoke shutdown: not permitted" },
    });
    try {
      await page.getByTestId("activity-page").waitFor();
      await page.getByRole("button", { name: "Full Shutdown Now" }).click();
      const dialog = page.getByRole("dialog", { name: "Full Shutdown?" });
      await dialog.getByRole("button", { name: "Cancel" }).click();
      expect(await calls_of(page, ["shutdown_computer"])).toEqual([]);
      await page.getByRole("button", { name: "Full Shutdown Now" }).click();
      await dialog.getByRole("button", { name: "Shut Down" }).click();
      await dialog.waitFor({ state: "detached" });
      expect(await calls_of(page, ["shutdown_computer"])).toEqual(["shutdown_computer"]);
      await expect
        .poll(() => page.getByTestId("page-error").textContent())
        .toBe("Failed to invoke shutdown: not permitted");
    } finally {
      await page.context().close();
    }
  });

  it("shows a failed full load in the error box and Refresh clears it", async () => {
    const account = await harness.account("fi");
    const page = await open_activity(account, {
      get_startup_programs: { error: "Failed to get startup programs: no PowerShell" },
    });
    try {
      await page.getByTestId("activity-page").waitFor();
      expect(await page.getByTestId("page-error").textContent()).toBe(
        "Failed to get startup programs: no PowerShell",
      );
      // The quick load's lists stay.
      expect(await page.getByTestId("app-row").innerText()).toContain("900.0");
      expect(await page.getByText("No startup programs found").count()).toBe(1);
      await set_answer(page, "get_startup_programs", { value: JSON.stringify(startup) });
      await page.getByRole("button", { name: "Refresh", exact: true }).first().click();
      await page.getByTestId("page-error").waitFor({ state: "detached" });
      expect(await page.getByTestId("startup-row").count()).toBe(3);
    } finally {
      await page.context().close();
    }
  });
});

describe("activity page loads", () => {
  // Each case holds back one of the two loads; the other ends at once, as the quick load does.
  it.each([
    { slow: "full load", command: "get_detailed_processes" },
    { slow: "weekly load", command: "get_weekly_snapshots" },
  ])("keeps the loading screen until the $slow ends", async ({ command }) => {
    const account = await harness.account("lo");
    const held = answers()[command];
    if (!("value" in held)) throw new Error(`no answer for ${command}`);
    const page = await open_activity(
      account,
      { [command]: { value: held.value, delay_ms: 3_000 } },
      async (p) => {
        await p.clock.install();
        await p.clock.pauseAt(Date.now() + 1_000);
      },
    );
    try {
      await page.getByText("Loading activity data").waitFor();
      await expect.poll(async () => (await calls_of(page, [command])).length).toBe(1);
      // Both other loads have answered; the quick load's list is in hand but not shown.
      await expect
        .poll(
          async () =>
            (
              await calls_of(page, [
                "get_live_processes",
                "get_startup_programs",
                "get_sleep_hibernate_stats",
              ])
            ).length,
        )
        .toBe(3);
      await page.clock.runFor(2_900);
      expect(await page.getByText("Loading activity data").count()).toBe(1);
      expect(await page.getByTestId("activity-page").count()).toBe(0);

      await page.clock.runFor(200);
      await page.getByTestId("activity-page").waitFor();
      // Both loads are in the first drawing: the chart's today bar and the detailed rows.
      expect(await page.locator(`[data-testid=uptime-day][data-date="${today}"]`).innerText()).toBe(
        "6.5h",
      );
      expect(await page.getByTestId("app-row").first().innerText()).toContain("Google Chrome");
    } finally {
      await page.context().close();
    }
  });

  it.each([
    {
      device: "the OS caption",
      info: { value: JSON.stringify({ os: { Caption: "Windows 11 Pro" } }) },
      name: "Windows 11 Pro",
    },
    { device: "a failed call", info: { error: "WMI unavailable" }, name: "Unknown Device" },
    {
      device: "an empty caption",
      info: { value: JSON.stringify({ os: { Caption: "" } }) },
      name: "Unknown Device",
    },
  ])(
    "uploads today's row named from $device and merges another device's day",
    async ({ info, name }) => {
      const account = await harness.account("up");
      const other_day = days_ago(2);
      await harness.service.seed("daily_system_stats", [
        {
          user_id: account.id,
          date: other_day,
          device_name: "Other Laptop",
          uptime_hours: 9.5,
          top_apps: [{ name: "code" }],
        },
      ]);
      const page = await open_activity(account, { get_system_info: info as Answer });
      try {
        await page.getByTestId("activity-page").waitFor();
        await expect
          .poll(async () =>
            (await harness.service.rows("daily_system_stats"))
              .filter((r) => r.user_id === account.id && r.device_name !== "Other Laptop")
              .map((r) => ({
                date: String(r.date).slice(0, 10),
                device_name: r.device_name,
                uptime_hours: Number(r.uptime_hours),
                used_memory_gb: Number(r.used_memory_gb),
                total_co2_grams: Number(r.total_co2_grams),
                fast_startup_detected: r.fast_startup_detected,
                top_apps: r.top_apps,
              })),
          )
          .toEqual([
            {
              date: today,
              device_name: name,
              uptime_hours: 6.5,
              used_memory_gb: 9.5,
              total_co2_grams: 12.3,
              fast_startup_detected: true,
              top_apps: [{ name: "chrome" }],
            },
          ]);
        const rows = (await harness.service.rows("daily_system_stats")).filter(
          (r) => r.user_id === account.id && r.device_name === name,
        );
        // 0.1234 kWh over the week: 123.4 Wh / 7 days.
        expect(rows.map((r) => Number(r.sleep_energy_wh))).toEqual([expect.closeTo(17.6286, 3)]);
        expect(await calls_of(page, ["get_system_info"])).toEqual(["get_system_info"]);
        // The other device's day fills the host's gap in the chart.
        expect(
          await page.locator(`[data-testid=uptime-day][data-date="${other_day}"]`).innerText(),
        ).toBe("9.5h");
        if (name === "Windows 11 Pro") {
          await page.screenshot({ path: screenshot_path("activity-page.png"), fullPage: true });
        }
      } finally {
        await page.context().close();
      }
    },
  );
});
