/// <reference types="node" />
// The system and battery pages in Debian's chromium with a fake host and a fake clock.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { calls_of, set_answer, type Answer } from "./fake_host.ts";
import { Harness, screenshot_path, sign_in, type TestAccount } from "./harness.ts";

let harness: Harness;
let user: TestAccount;

beforeAll(async () => {
  harness = await Harness.start();
  user = await harness.account("system-pages");
});

afterAll(async () => {
  await harness.stop();
});

const metrics = (disks: object[]) =>
  JSON.stringify({
    cpu: { name: "Test CPU", cores: 8, physical_cores: 4, usage_percent: 12.5 },
    cpu_cores: [10, 20, 5, 5, 5, 5, 5, 5],
    memory: { total_gb: 16.0, used_gb: 8.0, available_gb: 8.0, usage_percent: 50.0 },
    disks,
    uptime_seconds: 7200,
  });

const one_disk = [
  { mount_point: "/", total_gb: 100.0, used_gb: 40.0, available_gb: 60.0, usage_percent: 40.0 },
];

const score = (overall_score: number) => ({
  overall_score,
  score_band: "good",
  cpu_band: "healthy",
  ram_band: "healthy",
  disk_band: "healthy",
  gpu_band: null,
  uptime_band: "healthy",
  gpu_usage_percent: null,
  thresholds: { ram_healthy_max_pct: 70, ram_moderate_max_pct: 85 },
});

function system_answers(overrides: Record<string, Answer> = {}): Record<string, Answer> {
  return {
    get_live_system_metrics: { value: metrics(one_disk) },
    get_live_processes: { value: "[]" },
    get_component_temperatures: { value: "[]" },
    get_gpu_energy_status: { value: { source: "unavailable", current_watts: 0 } },
    get_gpu_info: { value: { names: [], source: "unavailable" } },
    get_network_activity: { value: { current_download_mbps: 0, current_upload_mbps: 0 } },
    get_cpu_realtime_watts: { value: { current_watts: 4.2, accumulated_joules_today: 0 } },
    get_system_health_score: { value: score(84) },
    get_storage_breakdown: { value: [] },
    get_device_health: { value: {} },
    ...overrides,
  };
}

async function open_tab(tab: string, answers: Record<string, Answer>): Promise<Page> {
  const context = await harness.context();
  const page = await harness.open_main(context, {
    storage: { "tovra:onboarding_completed": "true" },
    answers,
  });
  await sign_in(page, user);
  await page.clock.install();
  await page.getByRole("button", { name: tab === "system" ? "System" : "Battery" }).click();
  return page;
}

describe("system page", () => {
  it("shows 'metrics timed out' when the metrics never answer", async () => {
    const page = await open_tab(
      "system",
      system_answers({ get_live_system_metrics: { value: "{}", delay_ms: 10_000_000 } }),
    );
    try {
      await page.getByText("Loading system data").waitFor();
      await page.clock.runFor(10_000);
      await page.getByRole("alert").waitFor();
      expect(await page.getByRole("alert").textContent()).toContain("metrics timed out");
      for (const card of ["cpu", "memory", "storage", "uptime"]) {
        expect(await page.getByTestId(`card-${card}`).getByTestId("card-value").textContent()).toBe(
          "Unavailable",
        );
      }
      expect(await page.getByTestId("health-score").count()).toBe(0);
    } finally {
      await page.context().close();
    }
  });

  it("splits performance and efficiency cores only for a processor that has both", async () => {
    const cpu = (extra: object) =>
      JSON.stringify({
        cpu: { cores: 8, physical_cores: 8, usage_percent: 50, ...extra },
        cpu_cores: [50, 50, 50, 50, 50, 50, 50, 50],
        memory: { total_gb: 16.0, used_gb: 8.0, available_gb: 8.0, usage_percent: 50.0 },
        disks: one_disk,
        uptime_seconds: 7200,
      });
    const cases = [
      {
        extra: { name: "AMD EPYC 7763 64-Core Processor", efficiency_cores: [], tdp_watts: 65 },
        cards: ["Processor Cores8 cores"],
        total:
          "Total CPU draw: ~32.5 W estimated | TDP reference: 65 W (AMD EPYC 7763 64-Core Processor)",
      },
      {
        extra: {
          name: "12th Gen Intel(R) Core(TM) i7-1255U",
          efficiency_cores: [2, 3, 4, 5, 6, 7],
          tdp_watts: 15,
        },
        cards: ["Performance Cores2 cores", "Efficiency Cores6 cores"],
        total:
          "Total CPU draw: ~7.5 W estimated | TDP reference: 15 W (12th Gen Intel(R) Core(TM) i7-1255U)",
      },
    ];
    for (const c of cases) {
      const page = await open_tab(
        "system",
        system_answers({ get_live_system_metrics: { value: cpu(c.extra) } }),
      );
      try {
        const section = page.getByTestId("section-cores");
        await section.waitFor();
        const titles = await section
          .locator("[data-testid^=cores-]")
          .evaluateAll((cards) => cards.map((card) => card.firstElementChild?.textContent ?? ""));
        expect(titles).toEqual(c.cards);
        expect(await section.getByText("Total CPU draw").textContent()).toBe(c.total);
      } finally {
        await page.context().close();
      }
    }
  });

  it("never leaves the storage breakdown an empty box", async () => {
    const page = await open_tab(
      "system",
      system_answers({ get_storage_breakdown: { error: "folder sizes failed", delay_ms: 3_000 } }),
    );
    try {
      const storage = page.getByTestId("section-storage");
      await storage.waitFor();
      expect(await storage.getByTestId("storage-empty").textContent()).toBe(
        "Measuring folder sizes...",
      );
      await page.clock.runFor(3_000);
      await expect
        .poll(() => storage.getByTestId("storage-empty").textContent())
        .toBe("Storage breakdown unavailable.");
    } finally {
      await page.context().close();
    }
  });

  it("animates a new score only, and labels two disks", async () => {
    const two = [
      ...one_disk,
      {
        mount_point: "/data",
        total_gb: 500.0,
        used_gb: 100.0,
        available_gb: 400.0,
        usage_percent: 20.0,
      },
    ];
    const page = await open_tab(
      "system",
      system_answers({ get_live_system_metrics: { value: metrics(two) } }),
    );
    try {
      await page.getByTestId("health-score").waitFor();
      await page.clock.runFor(600);
      expect(await page.getByTestId("score-value").textContent()).toBe("84");
      const bars = page.getByTestId("card-storage").getByTestId("disk-bar");
      expect(await bars.count()).toBe(2);
      expect(await bars.nth(1).textContent()).toContain("/data");
      expect(await bars.nth(1).textContent()).toContain("100 / 500 GB");
      expect(await page.getByTestId("card-storage").getByTestId("card-value").textContent()).toBe(
        "40 / 100 GB",
      );
      await page.screenshot({ path: screenshot_path("system-page.png"), fullPage: true });

      // The same score from a poll leaves the display alone.
      await page.clock.runFor(5_000);
      await expect
        .poll(async () => (await calls_of(page, ["get_system_health_score"])).length)
        .toBeGreaterThanOrEqual(2);
      expect(await page.getByTestId("score-value").textContent()).toBe("84");

      // A new score moves there from the one on display: never back through 0.
      await set_answer(page, "get_system_health_score", { value: score(85) });
      const seen = new Set<string>();
      for (let t = 0; t < 5_600; t += 100) {
        await page.clock.runFor(100);
        seen.add((await page.getByTestId("score-value").textContent()) ?? "");
      }
      expect([...seen].sort()).toEqual(["84", "85"]);
      expect(await page.getByTestId("score-value").textContent()).toBe("85");
    } finally {
      await page.context().close();
    }
  });
  it("repaints between polls only for a change that can be seen, and animates it once", async () => {
    const with_usage = (cpu: number, memory: number) =>
      JSON.stringify({
        cpu: { name: "Test CPU", cores: 8, physical_cores: 4, usage_percent: cpu },
        cpu_cores: [10, 20, 5, 5, 5, 5, 5, 5],
        memory: { total_gb: 16.0, used_gb: 8.0, available_gb: 8.0, usage_percent: memory },
        disks: one_disk,
        uptime_seconds: 7200,
      });
    const page = await open_tab(
      "system",
      system_answers({ get_live_system_metrics: { value: with_usage(12.5, 50) } }),
    );
    try {
      await page.getByTestId("health-score").waitFor();
      await page.clock.runFor(2_000);
      await page.evaluate(() => {
        const seen = { transitions: [] as string[], restyled: [] as string[] };
        (globalThis as unknown as { __seen: typeof seen }).__seen = seen;
        const name = (e: Element) =>
          `${e.tagName}${e.getAttribute("aria-label") ? `[${String(e.getAttribute("aria-label"))}]` : ""}`;
        document.addEventListener("transitionrun", (e) => {
          seen.transitions.push(`${name(e.target as Element)} ${e.propertyName}`);
        });
        document.addEventListener("animationstart", (e) => {
          seen.transitions.push(`${name(e.target as Element)} ${e.animationName}`);
        });
        new MutationObserver((records) => {
          for (const r of records)
            seen.restyled.push(`${name(r.target as Element)} ${String(r.attributeName)}`);
        }).observe(document.body, {
          subtree: true,
          attributes: true,
          attributeFilter: ["style", "class"],
        });
      });
      const take = () =>
        page.evaluate(() => {
          const g = globalThis as unknown as {
            __seen: { transitions: string[]; restyled: string[] };
          };
          const now = { ...g.__seen };
          g.__seen.transitions = [];
          g.__seen.restyled = [];
          return now;
        });
      const polls = async (n: number) => {
        const before = (await calls_of(page, ["get_live_system_metrics"])).length;
        await page.clock.runFor(5_000 * n);
        await expect
          .poll(async () => (await calls_of(page, ["get_live_system_metrics"])).length)
          .toBe(before + n);
        // The answers are drawn, and any motion they start has begun.
        await page.waitForTimeout(300);
      };
      const memory_fill = page.getByRole("progressbar", { name: "Memory" }).locator("div");

      // Two polls with the same values, then one whose change is too small to see.
      await polls(2);
      expect(await take()).toEqual({ transitions: [], restyled: [] });
      await set_answer(page, "get_live_system_metrics", { value: with_usage(12.7, 50.2) });
      await polls(1);
      expect(await take()).toEqual({ transitions: [], restyled: [] });

      // A visible change moves once; the same value again moves nothing.
      await set_answer(page, "get_live_system_metrics", { value: with_usage(12.7, 70) });
      await polls(1);
      expect((await take()).transitions).toEqual(["DIV width"]);
      expect(await memory_fill.evaluate((e) => (e as HTMLElement).style.width)).toBe("70%");
      await polls(2);
      expect(await take()).toEqual({ transitions: [], restyled: [] });
    } finally {
      await page.context().close();
    }
  });
});

describe("battery page", () => {
  const battery_answers = (report: object): Record<string, Answer> => ({
    get_battery_report: { value: report },
    get_live_system_metrics: { value: metrics(one_disk) },
    get_live_processes: { value: "[]" },
    get_active_power_mode: { value: "balanced" },
    set_power_mode: { value: null },
  });

  it("makes no host call for the current power mode, and switches to another", async () => {
    const page = await open_tab(
      "battery",
      battery_answers({
        present: true,
        design_capacity_mwh: 60_000,
        full_charge_capacity_mwh: 50_000,
        health_percent: 83.3,
        cycle_count: 350,
        charge_percent: 64,
        status: "Discharging",
      }),
    );
    try {
      const balanced = page.getByRole("button", { name: /Balanced/ });
      await balanced.waitFor();
      expect(await balanced.getAttribute("aria-pressed")).toBe("true");
      await balanced.click();
      expect(await calls_of(page, ["set_power_mode"])).toEqual([]);
      await page.screenshot({ path: screenshot_path("battery-page.png"), fullPage: true });
      await page.getByRole("button", { name: /Eco/ }).click();
      await expect
        .poll(() => page.getByRole("button", { name: /Eco/ }).getAttribute("aria-pressed"))
        .toBe("true");
      expect(await calls_of(page, ["set_power_mode"])).toEqual(['set_power_mode {"mode":"eco"}']);
    } finally {
      await page.context().close();
    }
  });

  it("shows the no-battery view on a machine without a battery", async () => {
    const page = await open_tab("battery", battery_answers({ present: false }));
    try {
      await page.getByTestId("no-battery").waitFor();
      expect(await page.getByText("No battery detected").count()).toBe(1);
      expect(await page.getByRole("button", { name: /Balanced/ }).count()).toBe(0);
    } finally {
      await page.context().close();
    }
  });
});
