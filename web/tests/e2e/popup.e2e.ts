/// <reference types="node" />
// The popup window's page in Debian's chromium with the fake host, at the window's own size.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { calls_of, emit, inject_host, type Answer } from "./fake_host.ts";
import { Harness, screenshot_path } from "./harness.ts";

let harness: Harness;

beforeAll(async () => {
  harness = await Harness.start();
});

afterAll(async () => {
  await harness.stop();
});

const errors: string[] = [];

/** The popup document in a 280 x 260 window, with a fake host and optional local storage. */
async function open_popup(
  answers: Record<string, Answer> = {},
  storage: Record<string, string> = {},
): Promise<Page> {
  const context = await harness.browser.newContext({ viewport: { width: 280, height: 260 } });
  const page = await context.newPage();
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(m.text());
  });
  await inject_host(page, answers);
  await page.addInitScript((entries) => {
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
  }, storage);
  await page.goto(`${harness.pages.url}/popup.html`);
  await page.getByTestId("popup-card").waitFor();
  // The payload listener is registered once the page has subscribed.
  await expect.poll(() => calls_of(page, ["plugin:event|listen"])).toHaveLength(1);
  return page;
}

async function tiles(page: Page): Promise<string[]> {
  return page
    .getByTestId("popup-tiles")
    .locator(":scope > div")
    .evaluateAll((tiles) => tiles.map((t) => (t as HTMLElement).innerText.replace("\n", " | ")));
}

async function footer(page: Page): Promise<string[]> {
  return page.getByTestId("popup-footer").locator(":scope > *").allInnerTexts();
}

const daily = {
  title: "Your Agent found 12 things",
  body: "Clearing them saves energy every day.",
  co2_g: 1500,
  energy_wh: 2500,
  annual_cost_eur: 3.456,
  findings_count: 12,
  mode: null,
};

const scan_result = {
  files: [],
  startup: [],
  processes: [],
  system: { overall_health: "good" },
  total_co2_savings_g: 42.5,
  total_energy_savings_kwh: 0.11,
  total_size_bytes: 1024,
  scanned_at: "2026-03-11T10:00:00Z",
};

describe("popup page", () => {
  it("shows the defaults, then each payload whole, as text, on a transparent page", async () => {
    const page = await open_popup();
    try {
      expect(await page.getByTestId("popup-title").innerText()).toBe("Tovra Agent");
      expect(await page.getByTestId("popup-body").innerText()).toBe(
        "Run a scan to see what your Agent found today.",
      );
      expect(await tiles(page)).toEqual(["0 | g CO2", "0 | Wh", "€0 | per year"]);
      expect(await page.getByRole("button").allInnerTexts()).toEqual([
        "",
        "Run Agent",
        "Open Tovra",
        "Dismiss",
      ]);
      expect(await footer(page)).toEqual(["Open Tovra", "·", "Dismiss"]);
      expect(await page.getByRole("button", { name: "Close" }).count()).toBe(1);
      const backgrounds = await page.evaluate(() =>
        ["html", "body", "#popup-root"].map(
          (s) => getComputedStyle(document.querySelector(s) as Element).backgroundColor,
        ),
      );
      expect(backgrounds).toEqual(["rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)"]);

      const figures: [Record<string, number>, string[]][] = [
        [
          { co2_g: 9.94, energy_wh: 12.34, annual_cost_eur: -1 },
          ["9.9 | g CO2", "12.3 | Wh", "€0 | per year"],
        ],
        [
          { co2_g: 99.6, energy_wh: 150.4, annual_cost_eur: 3.456 },
          ["100 | g CO2", "150 | Wh", "€3.46 | per year"],
        ],
        [
          { co2_g: 1500, energy_wh: 2500, annual_cost_eur: 1234.5 },
          ["1.50 | kg CO2", "2.5 | kWh", "€1234.50 | per year"],
        ],
        [{}, ["0 | g CO2", "0 | Wh", "€0 | per year"]],
      ];
      for (const [numbers, shown] of figures) {
        const payload = { title: daily.title, body: daily.body, mode: null, ...numbers };
        expect(await emit(page, "popup-payload", payload)).toBe(1);
        await expect.poll(() => tiles(page)).toEqual(shown);
      }
      // Tiles stay inside their card, also with the longest figure.
      const tile_box = await page.getByTestId("popup-tile-cost").boundingBox();
      expect((tile_box?.x ?? 0) + (tile_box?.width ?? 999)).toBeLessThanOrEqual(280 - 16);

      await emit(page, "popup-payload", daily);
      await expect.poll(() => page.getByTestId("popup-title").innerText()).toBe(daily.title);
      await page.screenshot({ path: screenshot_path("popup.png"), omitBackground: true });

      // Markup in the host's texts is shown as it stands; a long body keeps to two lines.
      const five_lines = ["one", "two", "three", "four", "five"].join("\n");
      await emit(page, "popup-payload", {
        ...daily,
        title: "<b>bold</b> & <img src=x onerror=alert(1)>",
        body: five_lines,
      });
      await expect
        .poll(() => page.getByTestId("popup-title").innerText())
        .toBe("<b>bold</b> & <img src=x onerror=alert(1)>");
      expect(await page.getByTestId("popup-card").locator("b, img[src=x]").count()).toBe(0);
      const body = page.getByTestId("popup-body");
      const { shown, line } = await body.evaluate((el) => ({
        shown: el.getBoundingClientRect().height,
        line: parseFloat(getComputedStyle(el).lineHeight),
      }));
      expect(shown).toBe(2 * line);
      // The buttons stay inside the window.
      const dismiss = await page.getByRole("button", { name: "Dismiss" }).boundingBox();
      expect((dismiss?.y ?? 999) + (dismiss?.height ?? 0)).toBeLessThanOrEqual(260);
    } finally {
      await page.context().close();
    }
  });

  it.each([
    ["smart_alert", "alert"],
    [null, "daily"],
    ["daily_summary", "daily"],
  ])("mode %j uses the %s layout", async (mode, layout) => {
    const page = await open_popup();
    try {
      await emit(page, "popup-payload", {
        ...daily,
        title: "Your PC has been on for 6 days",
        body: "A restart clears memory and applies updates.",
        mode,
      });
      const alert = layout === "alert";
      await expect
        .poll(() => page.getByTestId("popup-card").getAttribute("data-mode"))
        .toBe(alert ? "smart_alert" : "daily_summary");
      expect(await page.getByTestId("popup-tiles").count()).toBe(alert ? 0 : 1);
      expect(await footer(page)).toEqual(alert ? ["Dismiss"] : ["Open Tovra", "·", "Dismiss"]);
      const main = page.getByRole("button", { name: alert ? "Open Tovra" : "Run Agent" }).first();
      const box = await main.boundingBox();
      // The main button sits at the bottom in both layouts.
      expect(box?.y).toBeGreaterThan(180);
      if (alert) {
        await page.screenshot({ path: screenshot_path("popup-alert.png"), omitBackground: true });
      }
    } finally {
      await page.context().close();
    }
  });

  it("Run Agent sends the stored grid intensity, opens the main window and records the run", async () => {
    const page = await open_popup(
      {
        run_agent_scan: { value: scan_result, delay_ms: 400 },
        popup_open_main_at_agent: { value: null },
        save_agent_run: { value: {} },
      },
      {
        "tovra:onboarding_data": JSON.stringify({ location: { country: "Netherlands" } }),
      },
    );
    try {
      await page.getByRole("button", { name: "Run Agent" }).click();
      const commands = ["run_agent_scan", "popup_open_main_at_agent", "save_agent_run"];
      // The main window opens before the scan ends; the result is recorded once it comes.
      await expect
        .poll(() => calls_of(page, commands))
        .toEqual([
          'run_agent_scan {"gridIntensityGCo2PerKwh":254}',
          "popup_open_main_at_agent",
          `save_agent_run ${JSON.stringify({ result: scan_result })}`,
        ]);
      expect(await calls_of(page, ["close_popup"])).toEqual([]);
    } finally {
      await page.context().close();
    }
  });

  interface ExitCase {
    what: string;
    click: string;
    answers: Record<string, Answer>;
    calls: string[];
    logged: string | null;
  }

  it.each<ExitCase>([
    {
      what: "a failed scan is not recorded",
      click: "Run Agent",
      answers: {
        run_agent_scan: { error: "scan broke" },
        popup_open_main_at_agent: { value: null },
      },
      calls: ['run_agent_scan {"gridIntensityGCo2PerKwh":459}', "popup_open_main_at_agent"],
      logged: "[Popup] run_agent_scan failed: scan broke",
    },
    {
      what: "a main window that will not open hides the popup",
      click: "Run Agent",
      answers: {
        run_agent_scan: { value: scan_result, delay_ms: 200 },
        popup_open_main_at_agent: { error: "no main window" },
        save_agent_run: { value: {} },
      },
      calls: [
        'run_agent_scan {"gridIntensityGCo2PerKwh":459}',
        "popup_open_main_at_agent",
        "close_popup",
        `save_agent_run ${JSON.stringify({ result: scan_result })}`,
      ],
      logged: "[Popup] Run Agent failed: no main window",
    },
    {
      what: "Open Tovra that fails hides the popup",
      click: "Open Tovra",
      answers: { popup_open_main_at_agent: { error: "focus refused" } },
      calls: ["popup_open_main_at_agent", "close_popup"],
      logged: "[Popup] Open Tovra failed: focus refused",
    },
    {
      what: "Dismiss closes, a failure is ignored",
      click: "Dismiss",
      answers: { close_popup: { error: "gone" } },
      calls: ["close_popup"],
      logged: null,
    },
    {
      what: "the cross closes",
      click: "Close",
      answers: { close_popup: { value: null } },
      calls: ["close_popup"],
      logged: null,
    },
  ])("$what", async ({ click, answers, calls, logged }) => {
    errors.length = 0;
    const page = await open_popup(answers);
    try {
      await page.getByRole("button", { name: click, exact: true }).first().click();
      const commands = [
        "run_agent_scan",
        "popup_open_main_at_agent",
        "close_popup",
        "save_agent_run",
      ];
      await expect.poll(() => calls_of(page, commands)).toEqual(calls);
      if (logged !== null) await expect.poll(() => errors).toContain(logged);
      else expect(errors).toEqual([]);
    } finally {
      await page.context().close();
    }
  });
});
