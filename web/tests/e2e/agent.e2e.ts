/// <reference types="node" />
// The agent page in Debian's chromium with the fake host: runs, actions on findings, the
// scheduled-run event, paging and saves that keep what the host recorded meanwhile.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { calls_of, emit, host_calls, inject_host, set_answer, type Answer } from "./fake_host.ts";
import type { AgentState } from "../../src/pages/agent/agent_records.ts";
import { agent_record } from "../../src/pages/agent/agent_test_records.ts";
import { month_names } from "../../src/shell/format.ts";
import { Harness, screenshot_path, sign_in } from "./harness.ts";

let harness: Harness;

beforeAll(async () => {
  harness = await Harness.start();
});

afterAll(async () => {
  await harness.stop();
});

const mib = 1024 ** 2;
const hour = 3_600_000;
const downloads = "C:\\Users\\bo\\Downloads";
const bin_item = "C:\\$Recycle.Bin\\S-1-5-21-1000\\$R0QX1.iso";

function iso(ms_ago: number): string {
  return new Date(Date.now() - ms_ago).toISOString();
}

function run_entry(ms_ago: number, count: number, grams: number) {
  return {
    scanned_at: iso(ms_ago),
    total_co2_savings_g: grams,
    total_energy_savings_kwh: grams / 400,
    total_size_bytes: 0,
    candidate_count: count,
  };
}

/** The host's record, with fields the page does not know, which must travel unchanged. */
function agent_state(fields: Partial<AgentState> = {}): AgentState {
  return agent_record({
    notification_settings: { daily_summary: { enabled: true, time: "19:00" } },
    daily_metrics: { cpu_joules: { "2026-12-16": 1200.5 } },
    ...fields,
  });
}

function file(name: string, days = 400, path = `${downloads}\\${name}`) {
  return {
    name,
    path,
    reason: `Large file not modified in ${String(days)} days`,
    size_bytes: 20 * mib,
    co2_savings_g: 2.26,
    recommended_action: "move_to_recycle_bin",
    last_modified: 1_700_000_000,
  };
}

const system = {
  cpu_temp_c: 85.4,
  ram_used_percent: 86.6,
  disk_used_percent: 55.2,
  battery_health_percent: null,
  uptime_hours: 130,
  overall_health: "warning",
  ram_band: "moderate",
  disk_band: "healthy",
  uptime_band: "critical",
};

function scan(files: ReturnType<typeof file>[], scanned_at = new Date().toISOString()) {
  return {
    files,
    startup: [
      {
        name: "Spotify",
        raw_name: "Spotify.Launcher",
        exe: "C:\\Spotify.exe",
        reason: "Not launched in 45 days",
        last_used_days_ago: 45,
        co2_savings_g: 193.72,
        recommended_action: "disable",
      },
    ],
    processes: [
      {
        name: "Figma Agent",
        raw_name: "figma_agent.exe",
        pid: 4242,
        reason: "High CPU",
        watts: 6.25,
        cpu_percent: 12.34,
        ram_mb: 512,
        co2_savings_g: 1500,
        recommended_action: "close",
      },
    ],
    system,
    // As the host adds it up: the sum of the findings (1700.5 g for three files).
    total_co2_savings_g: files.reduce((n, f) => n + f.co2_savings_g, 0) + 193.72 + 1500,
    total_energy_savings_kwh: 4.2,
    total_size_bytes: files.length * 20 * mib,
    scanned_at,
  };
}

const hostile = "<img src=x onerror=alert(1)>.zip";
const first_scan = scan([
  file("holiday.mkv"),
  file(hostile, 200),
  { ...file("$R0QX1.iso", 0, bin_item), reason: "In Recycle Bin" },
]);

function answers(overrides: Record<string, Answer> = {}): Record<string, Answer> {
  return {
    set_user_grid_intensity: { value: null },
    get_agent_state: { value: agent_state() },
    agent_daily_preview: {
      value: {
        kind: "ready",
        title: "",
        body: "",
        tile_line_1: "3 files are waiting",
        tile_line_2: "About 1.7 kg CO2 can go.",
        tone: "calm",
        template_index: 0,
      },
    },
    save_agent_state: { value: null },
    ...overrides,
  };
}

async function open_agent(overrides: Record<string, Answer> = {}): Promise<Page> {
  const account = await harness.account("agent");
  const context = await harness.context();
  const page = await harness.open_main(context, {
    storage: {
      "tovra:onboarding_completed": "true",
      "tovra:onboarding_data": JSON.stringify({ location: { country: "DE" } }),
    },
    answers: answers(overrides),
  });
  await sign_in(page, account);
  await page.getByRole("button", { name: "Agent", exact: true }).click();
  await page.getByTestId("agent-page").waitFor();
  return page;
}

async function args_of(page: Page, command: string): Promise<Record<string, unknown>[]> {
  return (await host_calls(page)).filter((c) => c.command === command).map((c) => c.args);
}

function rows(page: Page, section: string) {
  return page.getByTestId(`findings-${section}`).getByTestId("finding-row");
}

async function primaries(page: Page, section: string): Promise<string[]> {
  return rows(page, section).getByTestId("finding-primary").allTextContents();
}

async function expand(page: Page, section: string): Promise<void> {
  await page.getByTestId(`findings-${section}`).getByRole("button").first().click();
}

/** Runs the agent and opens the Files section of what it found. */
async function run_to_files(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Run Agent" }).click();
  await page.getByTestId("latest-findings").waitFor();
  await expand(page, "files");
}

describe("agent page", () => {
  it("shows its no-record look when the record cannot be read", async () => {
    const page = await open_agent({ get_agent_state: { error: "state unavailable" } });
    try {
      await expect.poll(() => calls_of(page, ["get_agent_state"])).toHaveLength(1);
      const text = await page.getByTestId("agent-page").innerText();
      for (const line of [
        "Agent ready · run your first scan",
        "On demand",
        "Never run yet",
        "Loading settings...",
        "No runs yet",
      ]) {
        expect(text).toContain(line);
      }
      expect(await page.getByTestId("lifetime-co2").textContent()).toBe("0g");
      expect(await page.getByTestId("lifetime-energy").textContent()).toBe("0Wh");
      expect(await page.getByTestId("latest-findings").count()).toBe(0);
      expect(await page.getByRole("button", { name: "Weekly", exact: true }).isDisabled()).toBe(
        true,
      );
    } finally {
      await page.context().close();
    }
  });

  it("after a restart counts the last run's findings as pending, as the tile does", async () => {
    const page = await open_agent({
      get_agent_state: {
        value: agent_state({
          last_run: iso(hour),
          history: [run_entry(hour, 26, 1234)],
          lifetime_runs: 1,
          lifetime_co2_savings_g: 1234,
        }),
      },
      agent_daily_preview: {
        value: { kind: "ready", tile_line_1: "26 items ready to clean", tile_line_2: "" },
      },
    });
    try {
      const pending = page.getByTestId("findings-pending");
      await expect.poll(() => pending.innerText()).toContain("26 items");
      expect(await pending.innerText()).toContain(
        "1.23 kg CO2 reclaimable · run the agent to review",
      );
      expect(await pending.innerText()).not.toContain("All clear");
      expect(await page.getByText("26 items ready to clean").count()).toBe(1);
    } finally {
      await page.context().close();
    }
  });

  it("runs the agent behind the overlay, shows the findings and records the run", async () => {
    const after = agent_state({
      last_run: first_scan.scanned_at,
      first_run: first_scan.scanned_at,
      lifetime_runs: 1,
      lifetime_co2_savings_g: 1700.5,
      lifetime_energy_savings_kwh: 4.2,
      history: [run_entry(0, 5, 1700.5)],
    });
    const page = await open_agent({
      run_agent_scan: { value: first_scan, delay_ms: 1500 },
      save_agent_run: { value: after },
    });
    try {
      expect(await page.getByTestId("lifetime-co2").textContent()).toBe("0g");
      expect(await page.getByTestId("activity-line").innerText()).toBe(
        "Agent ready · run your first scan",
      );
      expect(await page.getByTestId("intensity-line").innerText()).toMatch(
        /^Based on Germany grid average \(\d+ g CO2\/kWh\) · set your provider for accuracy$/,
      );

      await page.getByRole("button", { name: "Run Agent" }).click();
      await page.getByTestId("scan-progress").waitFor();
      expect(await page.getByTestId("scan-status").textContent()).toBe("Scanning files...");
      expect(await page.getByRole("button", { name: "Stop Scan" }).count()).toBe(0);
      expect(await page.getByRole("button", { name: "Scanning..." }).isDisabled()).toBe(true);
      expect(await calls_of(page, ["save_agent_run"])).toEqual([]);
      await page.screenshot({ path: screenshot_path("agent-running.png") });

      await page.getByTestId("latest-findings").waitFor();
      await page.getByTestId("scan-progress").waitFor({ state: "detached" });
      expect(await page.getByTestId("latest-findings").textContent()).toBe(
        "Latest findings · 5 pending",
      );
      // The run is recorded with the result exactly as the host gave it.
      expect(await args_of(page, "save_agent_run")).toEqual([{ result: first_scan }]);
      // The scan and the host's own runs use the intensity the page shows.
      const sent = (await args_of(page, "set_user_grid_intensity")).map((a) => a.gPerKwh);
      expect(sent).toHaveLength(1);
      expect(await args_of(page, "run_agent_scan")).toEqual([{ gridIntensityGCo2PerKwh: sent[0] }]);
      expect(await page.getByTestId("intensity-line").innerText()).toContain(
        `(${String(Math.round(Number(sent[0])))} g CO2/kWh)`,
      );

      expect(await page.getByTestId("lifetime-co2").textContent()).toBe("1.70kg");
      expect(await page.getByTestId("lifetime-energy").textContent()).toBe("4.2kWh");
      expect(await page.getByTestId("activity-line").innerText()).toBe(
        `Agent active · 1 run since ${month_names[new Date(first_scan.scanned_at).getMonth()] ?? ""}`,
      );
      expect(await page.getByTestId("findings-pending").innerText()).toContain(
        "1.70 kg CO2 reclaimable · review below",
      );
      expect(await page.getByTestId("recent-runs").innerText()).toMatch(
        /^(now|\d+ seconds ago) · \d+ [A-Z][a-z]{2}, \d\d:\d\d · 5 findings\s+1.70 kg CO2 · 4.3 kWh$/,
      );

      await expand(page, "files");
      // Names from the host are text, never markup.
      expect(await primaries(page, "files")).toEqual(["holiday.mkv", hostile, "$R0QX1.iso"]);
      expect(await page.locator("img[src=x]").count()).toBe(0);
      expect(await rows(page, "files").first().innerText()).toContain(
        "20.0 MB · 2.3 g CO2 · Last modified",
      );
      expect(await rows(page, "files").first().innerText()).toContain(
        "not modified in 400 days (1.1 years)",
      );
      const bin_row = rows(page, "files").nth(2);
      expect(await bin_row.getByTestId("finding-location").textContent()).toBe("Recycle Bin");
      expect(await bin_row.getByRole("button").textContent()).toBe("Delete permanently");

      await expand(page, "system");
      expect(await page.getByTestId("recommendation").allInnerTexts()).toHaveLength(3);
      await page.getByRole("button", { name: "Close memory-heavy apps" }).click();
      await expect.poll(() => primaries(page, "processes")).toEqual(["Figma Agent"]);
      expect(await rows(page, "processes").innerText()).toContain(
        "12.3% CPU · 512 MB RAM · ~6.3 W · 1.50 kg CO2 discoverable",
      );
      await page.getByRole("button", { name: "Restart now" }).click();
      const dialog = page.getByRole("dialog", { name: "Restart Your PC" });
      await dialog.getByRole("heading").click();
      expect(await dialog.isVisible()).toBe(true);
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });

      await expand(page, "startup");
      // The page area scrolls inside the window: make the window as tall as the whole page.
      const height = await page.getByTestId("page-area").evaluate((el) => el.scrollHeight);
      await page.setViewportSize({ width: 1050, height: height + 48 });
      await page.screenshot({ path: screenshot_path("agent.png"), fullPage: true });
    } finally {
      await page.context().close();
    }
  });

  it.each([
    {
      name: "a moved file",
      row: 0,
      command: "move_to_recycle_bin",
      answer: { value: [] },
      args: { paths: [`${downloads}\\holiday.mkv`] },
      left: [hostile, "$R0QX1.iso"],
    },
    {
      name: "a file the host could not move",
      row: 0,
      command: "move_to_recycle_bin",
      answer: { value: [`${downloads}\\holiday.mkv: Access is denied. (os error 5)`] },
      args: { paths: [`${downloads}\\holiday.mkv`] },
      left: ["holiday.mkv", hostile, "$R0QX1.iso"],
    },
    {
      name: "a deleted recycle-bin item",
      row: 2,
      command: "empty_recycle_bin_item",
      answer: { value: null },
      args: { path: bin_item },
      left: ["holiday.mkv", hostile],
    },
  ])("acts on $name and lists what is left", async ({ row, command, answer, args, left }) => {
    const page = await open_agent({
      run_agent_scan: { value: first_scan },
      save_agent_run: { value: agent_state() },
      [command]: { ...answer, delay_ms: 300 },
    });
    try {
      await run_to_files(page);
      const button = rows(page, "files").nth(row).getByRole("button");
      await button.click();
      await expect.poll(() => button.textContent()).toBe("Working...");
      await expect.poll(() => primaries(page, "files")).toEqual(left);
      expect(await args_of(page, command)).toEqual([args]);
      expect(await page.getByTestId("latest-findings").textContent()).toBe(
        `Latest findings · ${String(left.length + 2)} pending`,
      );
      // What is left: less the file acted on, if it went.
      expect(await page.getByTestId("findings-pending").innerText()).toContain("1.70 kg CO2");
    } finally {
      await page.context().close();
    }
  });

  it("counts what is left after each action, shows a failed one on its row, keeps it all over a tab switch", async () => {
    const page = await open_agent({
      run_agent_scan: { value: first_scan },
      save_agent_run: { value: agent_state() },
      kill_process: { error: "Failed to kill process 4242: Access is denied." },
      toggle_startup_program: { error: "Failed to toggle startup program: registry locked" },
    });
    const pending = page.getByTestId("findings-pending");
    const tile = page.getByTestId("preview-line-1");
    try {
      await page.getByRole("button", { name: "Run Agent" }).click();
      await page.getByTestId("latest-findings").waitFor();
      await expect.poll(() => tile.textContent()).toBe("5 items ready to clean");
      expect(await pending.innerText()).toContain("5 items");
      expect(await pending.innerText()).toContain("1.70 kg CO2 reclaimable");

      // Failures show where they happened, as on the Activity page; the rows stay.
      await expand(page, "processes");
      await rows(page, "processes").getByRole("button", { name: "Close" }).click();
      await expect
        .poll(() => rows(page, "processes").getByTestId("finding-error").textContent())
        .toBe("PID 4242: Failed to kill process 4242: Access is denied.");
      await expand(page, "startup");
      await rows(page, "startup").getByRole("button", { name: "Disable" }).click();
      await expect
        .poll(() => rows(page, "startup").getByTestId("finding-error").textContent())
        .toBe("Failed to toggle startup program: registry locked");
      expect(await pending.innerText()).toContain("5 items");
      await rows(page, "startup").scrollIntoViewIfNeeded();
      await page.screenshot({ path: screenshot_path("agent-failed-actions.png") });

      // Done on a retry: the failure goes, and the count, the CO2 and the tile drop together.
      await set_answer(page, "kill_process", { value: "Process 4242 terminated successfully" });
      await rows(page, "processes").getByRole("button", { name: "Close" }).click();
      await expect.poll(() => pending.innerText()).toContain("4 items");
      expect(await pending.innerText()).toContain("201 g CO2 reclaimable");
      expect(await tile.textContent()).toBe("4 items ready to clean");
      expect(await page.getByTestId("finding-error").count()).toBe(1);

      // Another tab and back: the findings and what was done to them are still there.
      await page.getByRole("button", { name: "Dashboard", exact: true }).click();
      await page.getByTestId("dashboard").waitFor();
      await page.getByRole("button", { name: "Agent", exact: true }).click();
      await page.getByTestId("latest-findings").waitFor();
      expect(await pending.innerText()).toContain("4 items");
      expect(await pending.innerText()).toContain("201 g CO2 reclaimable · review below");
      await expect.poll(() => tile.textContent()).toBe("4 items ready to clean");
      expect(await calls_of(page, ["run_agent_scan"])).toHaveLength(1);
    } finally {
      await page.context().close();
    }
  });

  it.each([
    { outcome: "its findings", scan: { value: first_scan, delay_ms: 1500 } },
    { outcome: "its failure", scan: { error: "scan broke", delay_ms: 1500 } },
  ])("follows a run started from the popup and shows $outcome", async ({ scan }) => {
    const recorded = agent_state({
      last_run: first_scan.scanned_at,
      lifetime_runs: 1,
      lifetime_co2_savings_g: 1700.5,
      history: [run_entry(0, 5, 1700.5)],
    });
    const page = await open_agent();
    const popup = await page.context().newPage();
    try {
      await inject_host(popup, {
        run_agent_scan: scan,
        save_agent_run: { value: recorded },
        popup_open_main_at_agent: { value: null },
      });
      await popup.goto(`${harness.pages.url}/popup.html`);
      await set_answer(page, "get_agent_state", { value: recorded });
      await popup.getByRole("button", { name: "Run Agent" }).click();
      // The popup runs it with the intensity the agent page shows; the page shows it running.
      await page.getByTestId("scan-progress").waitFor();
      expect(await calls_of(popup, ["run_agent_scan"])).toEqual([
        'run_agent_scan {"gridIntensityGCo2PerKwh":330}',
      ]);
      await page.getByTestId("scan-progress").waitFor({ state: "detached" });
      if ("value" in scan) {
        await page.getByTestId("latest-findings").waitFor();
        expect(await page.getByTestId("findings-pending").innerText()).toContain("5 items");
        await expect.poll(() => page.getByTestId("lifetime-co2").textContent()).toBe("1.70kg");
        expect(await calls_of(popup, ["save_agent_run"])).toHaveLength(1);
      } else {
        await expect
          .poll(() => page.getByTestId("scan-error").textContent())
          .toBe("Scan failed: scan broke");
        expect(await page.getByTestId("latest-findings").count()).toBe(0);
      }
      // Run once, by the popup, and recorded once.
      expect(await calls_of(page, ["run_agent_scan", "save_agent_run"])).toEqual([]);
      expect(await page.evaluate(() => localStorage.getItem("tovra:popupAgentRun"))).toBeNull();
    } finally {
      await page.context().close();
    }
  });

  it("takes a scheduled run's findings from the host's event", async () => {
    const page = await open_agent({
      run_agent_scan: { value: first_scan },
      save_agent_run: { value: agent_state() },
    });
    try {
      await run_to_files(page);
      expect(await primaries(page, "files")).toHaveLength(3);

      const recorded = agent_state({ lifetime_runs: 7, history: [run_entry(hour, 1, 40)] });
      await set_answer(page, "get_agent_state", { value: recorded });
      const scheduled = scan([file("report-2019.pdf")], iso(1000));
      await expect.poll(() => emit(page, "tovra:agentRunComplete", scheduled)).toBeGreaterThan(0);
      await expect.poll(() => primaries(page, "files")).toEqual(["report-2019.pdf"]);
      // Seven runs, of which the history holds the last: no month can be named for the first.
      await expect
        .poll(() => page.getByTestId("activity-line").innerText())
        .toBe("Agent active · 7 runs");
      expect(await page.getByTestId("recent-runs").innerText()).toContain("1 finding");
      expect(await calls_of(page, ["save_agent_run"])).toHaveLength(1);
    } finally {
      await page.context().close();
    }
  });

  it("pages 25 findings by ten and steps back when the last page empties", async () => {
    const many = Array.from({ length: 25 }, (_, i) =>
      file(`file-${String(i + 1).padStart(2, "0")}.bin`),
    );
    const page = await open_agent({
      run_agent_scan: { value: scan(many) },
      save_agent_run: { value: agent_state() },
      move_to_recycle_bin: { value: [] },
    });
    try {
      await run_to_files(page);
      const label = page.getByTestId("page-label");
      expect(await label.textContent()).toBe("Page 1 of 3");
      expect(await page.getByRole("button", { name: "First page" }).isDisabled()).toBe(true);
      expect(await primaries(page, "files")).toHaveLength(10);

      await page.getByRole("button", { name: "Last page" }).click();
      expect(await label.textContent()).toBe("Page 3 of 3");
      expect(await page.getByRole("button", { name: "Next page" }).isDisabled()).toBe(true);
      expect(await primaries(page, "files")).toEqual(
        ["21", "22", "23", "24", "25"].map((n) => `file-${n}.bin`),
      );
      for (let left = 4; left >= 0; left--) {
        await rows(page, "files").first().getByRole("button", { name: "Move to bin" }).click();
        if (left > 0) await expect.poll(() => primaries(page, "files")).toHaveLength(left);
      }
      await expect.poll(() => label.textContent()).toBe("Page 2 of 2");
      expect(await primaries(page, "files")).toEqual(
        Array.from({ length: 10 }, (_, i) => `file-${String(i + 11)}.bin`),
      );
    } finally {
      await page.context().close();
    }
  });

  it("shows a failed run's text and keeps the earlier findings", async () => {
    const page = await open_agent({
      run_agent_scan: { value: first_scan },
      save_agent_run: { value: agent_state() },
    });
    try {
      await page.getByRole("button", { name: "Run Agent" }).click();
      await page.getByTestId("latest-findings").waitFor();
      await page.getByRole("button", { name: "Run Agent" }).waitFor();
      await set_answer(page, "run_agent_scan", {
        error: "Failed to run agent scan: scanner missing",
      });
      await page.getByRole("button", { name: "Run Agent" }).click();
      await expect
        .poll(() => page.getByTestId("scan-error").textContent())
        .toBe("Scan failed: Failed to run agent scan: scanner missing");
      expect(await page.getByTestId("scan-progress").count()).toBe(0);
      expect(await page.getByTestId("latest-findings").textContent()).toBe(
        "Latest findings · 5 pending",
      );
      expect(await calls_of(page, ["save_agent_run"])).toHaveLength(1);
    } finally {
      await page.context().close();
    }
  });

  it("edits the file filter: one save after typing, units, folders", async () => {
    const page = await open_agent({
      pick_folder: { value: "C:\\Users\\bo\\Desktop" },
    });
    try {
      const size = page.getByRole("spinbutton", { name: "Minimum file size" });
      expect(await size.inputValue()).toBe("10");
      await size.fill("");
      await size.pressSequentially("5000", { delay: 50 });
      await expect.poll(() => args_of(page, "save_agent_state")).toHaveLength(1);
      const saved = async () =>
        (await args_of(page, "save_agent_state")).map(
          (a) => (a.state as { file_filter: unknown }).file_filter,
        );
      const folders = agent_state().file_filter.folders;
      expect(await saved()).toEqual([{ folders, min_size_kb: 1_024_000, min_age_days: 90 }]);
      await size.blur();
      expect(await size.inputValue()).toBe("1000");

      // Each further save starts from the host's record, which the fake keeps as it was.
      await page.getByRole("button", { name: "GB", exact: true }).click();
      await expect.poll(saved).toHaveLength(2);
      expect((await saved())[1]).toEqual({ folders, min_size_kb: 1_048_576, min_age_days: 90 });
      expect(await size.inputValue()).toBe("1");

      // A folder already listed sends nothing; removing one saves at once.
      await page.getByRole("button", { name: "Add folder" }).click();
      await expect.poll(() => calls_of(page, ["pick_folder"])).toHaveLength(1);
      await page.getByRole("button", { name: "Remove C:\\Users\\bo\\Desktop" }).click();
      await expect.poll(saved).toHaveLength(3);
      expect((await saved())[2]).toEqual({
        folders: [downloads, "C:\\Users\\bo\\Documents"],
        min_size_kb: 1_048_576,
        min_age_days: 90,
      });
      expect(await page.getByTestId("folder-chip").count()).toBe(2);
    } finally {
      await page.context().close();
    }
  });

  it("saves a schedule change on the record as the host has it now", async () => {
    const page = await open_agent();
    try {
      await page.getByTestId("file-filter").waitFor();
      expect(await page.getByTestId("next-scan").innerText()).toContain("On demand");
      expect(await page.getByTestId("recent-runs").innerText()).toBe("No runs yet");

      // The scheduler records a run after the page has read the record.
      const run = run_entry(2 * hour, 4, 900);
      const now_stored = agent_state({
        last_run: run.scanned_at,
        lifetime_runs: 1,
        lifetime_co2_savings_g: 900,
        history: [run],
        daily_metrics: { cpu_joules: { "2026-12-16": 1200.5, "2026-12-17": 80 } },
      });
      await set_answer(page, "get_agent_state", { value: now_stored });

      await page.getByRole("button", { name: "Daily", exact: true }).click();
      await expect.poll(() => args_of(page, "save_agent_state")).toHaveLength(1);
      expect(await args_of(page, "save_agent_state")).toEqual([
        { state: { ...now_stored, schedule: "daily" } },
      ]);
      const order = (await host_calls(page))
        .map((c) => c.command)
        .filter((c) => c === "get_agent_state" || c === "save_agent_state");
      expect(order.slice(-2)).toEqual(["get_agent_state", "save_agent_state"]);
      await expect.poll(() => page.getByTestId("recent-runs").innerText()).toContain("4 findings");
      expect(await page.getByTestId("next-scan").innerText()).toContain("in 22 hours");
      expect(
        await page.getByRole("button", { name: "Daily", exact: true }).getAttribute("aria-pressed"),
      ).toBe("true");

      // Choosing the value already set sends nothing.
      await set_answer(page, "get_agent_state", { value: { ...now_stored, schedule: "daily" } });
      await page.getByRole("button", { name: "Daily", exact: true }).click();
      await page
        .getByRole("group", { name: "Files" })
        .getByRole("button", { name: "Auto" })
        .click();
      await expect.poll(() => args_of(page, "save_agent_state")).toHaveLength(2);
      const saved = await args_of(page, "save_agent_state");
      expect(saved[1]).toEqual({
        state: { ...now_stored, schedule: "daily", trust_files: "auto" },
      });
    } finally {
      await page.context().close();
    }
  });
});
