/// <reference types="node" />
// The onboarding wizard, the profile, dashboard and insights pages in Debian's chromium, with
// the fake host and the local account service.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { local_date_days_before } from "../../src/hosted/dates.ts";
import { calls_of } from "./fake_host.ts";
import { Harness, screenshot_path, sign_in } from "./harness.ts";

let harness: Harness;

beforeAll(async () => {
  harness = await Harness.start();
});

afterAll(async () => {
  await harness.stop();
});

const onboarded = { "tovra:onboarding_completed": "true" };

/** A stored wizard record; its names belong to the account `owner` when one is given. */
function onboarding_record(country: string, provider: string, owner?: string): string {
  return JSON.stringify({
    fullName: "Ann Lee",
    firstName: "Ann",
    lastName: "Lee",
    namesAccountId: owner,
    device: { type: "Laptop", brand: "Dell", model: "XPS 13", yearPurchased: "2024" },
    location: { country },
    energy: { provider },
    usage: { dailyHours: "5-8", primaryUse: "Work", aiUsage: "Regular" },
    estimatedCarbonIntensity: 116,
    dailyEnergyKwh: 0.325,
    monthlyEmissionsKg: 1.131,
    annualEmissionsKg: 13.572,
    completedAt: "2025-01-31T12:34:56.789Z",
  });
}

/** Opens a closed choice control by what it shows and picks an option. */
async function choose(page: Page, shown: string, option: string, nth = 0): Promise<void> {
  await page.getByRole("button", { name: shown, exact: true }).nth(nth).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

/**
 * Pictures the whole of an area that scrolls inside the window (the wizard, a tab's page): the
 * window grows to the area's content for the picture.
 */
async function shoot(page: Page, name: string, area = "onboarding"): Promise<void> {
  const size = page.viewportSize() ?? { width: 1050, height: 700 };
  const hidden = await page.getByTestId(area).evaluate((element) => {
    element.scrollTop = 0;
    return element.scrollHeight - element.clientHeight;
  });
  await page.setViewportSize({ width: size.width, height: size.height + hidden });
  await page.screenshot({ path: screenshot_path(name) });
  await page.setViewportSize(size);
}

async function next(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Next" }).click();
}

async function go_to(page: Page, tab: string): Promise<void> {
  await page.evaluate(
    (t) => window.dispatchEvent(new CustomEvent("tovra:navigateTo", { detail: t })),
    tab,
  );
  await page.locator(`[data-tab="${tab}"]`).waitFor();
}

const live_answers = {
  get_cpu_realtime_watts: { value: { current_watts: 14.5, accumulated_joules_today: 1_440_000 } },
  get_gpu_energy_status: { value: { current_watts: 3.5, accumulated_joules_today: 360_000 } },
};

describe("account pages", () => {
  it("the wizard's five steps end on the dashboard with the country in the profile row", async () => {
    const ann = await harness.account("ann");
    const context = await harness.context();
    try {
      const page = await harness.open_main(context, { answers: live_answers });
      await sign_in(page, ann);
      await page.getByTestId("onboarding").waitFor();
      const next_button = page.getByRole("button", { name: "Next" });
      expect(await page.getByTestId("step-counter").textContent()).toBe("Step 1 of 5");

      await page.getByPlaceholder("Your first name").fill("  Ann ");
      await page.getByPlaceholder("Your last name").fill("Lee");
      await choose(page, "Select brand…", "Dell");
      await choose(page, "Select model…", "XPS 13");
      expect(await next_button.isDisabled()).toBe(true);
      await choose(page, "Select year…", "2024");
      await shoot(page, "onboarding-step-1.png");
      await next(page);

      expect(await next_button.isDisabled()).toBe(true);
      await choose(page, "Select country…", "Netherlands");
      await shoot(page, "onboarding-step-2.png");
      await next(page);

      expect(await page.getByTestId("energy-mix-badge").textContent()).toBe("Unknown energy mix");
      await choose(page, "Select provider…", "Vandebron");
      expect(await page.getByTestId("energy-mix-badge").textContent()).toBe("Green energy mix");
      await shoot(page, "onboarding-step-3.png");
      await next(page);

      await choose(page, "Select…", "5-8 hours", 0);
      await choose(page, "Select…", "Work", 0);
      await choose(page, "Select…", "Regular", 0);
      await shoot(page, "onboarding-step-4.png");
      await next(page);

      expect(await page.getByTestId("step-counter").textContent()).toBe("Step 5 of 5");
      const summary = await page.getByTestId("summary").textContent();
      expect(summary).toContain("NameAnn Lee");
      expect(summary).toContain("DeviceLaptop · Dell XPS 13");
      expect(summary).toContain("EnergyVandebron (Green/Renewable)");
      expect(summary).toContain("Usage5-8h · Work");
      // The effective intensity every other page shows: 254 x 0.3.
      expect(await page.getByTestId("estimated-intensity").textContent()).toBe("76");
      expect(await page.evaluate(() => getComputedStyle(document.body).overflow)).toBe("hidden");
      await shoot(page, "onboarding-summary.png");

      await page.getByRole("button", { name: "Go to Dashboard" }).click();
      await page.getByTestId("dashboard").waitFor();
      await expect
        .poll(() => page.getByRole("heading", { level: 1 }).textContent())
        .toBe("Welcome, Ann");
      expect(await page.getByTestId("page-area").getAttribute("data-tab")).toBe("dashboard");
      expect(await page.evaluate(() => document.body.style.overflow)).toBe("");
      const stored = await page.evaluate(() => [
        localStorage.getItem("tovra:onboarding_completed"),
        JSON.parse(localStorage.getItem("tovra:onboarding_data") ?? "null") as unknown,
      ]);
      expect(stored[0]).toBe("true");
      expect(stored[1]).toMatchObject({
        fullName: "Ann Lee",
        firstName: "Ann",
        location: { country: "Netherlands" },
        energy: { provider: "Vandebron" },
        estimatedCarbonIntensity: 76,
      });
      // The host's scheduled scans get it too, before the Agent tab is ever opened.
      expect(await calls_of(page, ["set_user_grid_intensity"])).toEqual([
        'set_user_grid_intensity {"gPerKwh":76.2}',
      ]);
      await expect
        .poll(async () => (await harness.service.rows("profiles")).filter((r) => r.id === ann.id))
        .toEqual([
          {
            id: ann.id,
            email: null,
            first_name: "Ann",
            last_name: "Lee",
            full_name: "Ann Lee",
            country: "NL",
          },
        ]);
    } finally {
      await context.close();
    }
  });

  it("the profile's new country clears the provider, saves, and reaches a second document", async () => {
    const bo = await harness.account("bo");
    const context = await harness.context();
    try {
      const storage = {
        ...onboarded,
        "tovra:onboarding_data": onboarding_record("Netherlands", "Vandebron", bo.id),
      };
      const page = await harness.open_main(context, { storage });
      await sign_in(page, bo);
      // A second document of the same origin, showing the carbon factor.
      const other = await harness.open_main(context, { storage });
      await other.getByTestId("title-bar").waitFor();
      await go_to(other, "insights");
      expect(await other.getByTestId("effective-intensity").textContent()).toBe(
        "Your effective intensity: 76 g CO2/kWh",
      );

      await go_to(page, "profile");
      await page.getByTestId("profile").waitFor();
      expect(await page.getByPlaceholder("Your first name").inputValue()).toBe("Ann");
      expect(await page.getByTestId("profile-email").textContent()).toBe(bo.email);
      await choose(page, "Netherlands", "Germany");
      expect(await page.getByRole("button", { name: "Select provider…" }).isVisible()).toBe(true);
      expect(await page.getByTestId("energy-mix-badge").textContent()).toBe("Unknown energy mix");
      expect(await page.getByTestId("estimated-intensity").textContent()).toBe("330");

      await page.getByRole("button", { name: "Save" }).click();
      await page.getByText("Profile saved successfully.").waitFor();
      // Handed to the host with the save, as the Agent tab was never opened.
      expect(await calls_of(page, ["set_user_grid_intensity"])).toEqual([
        'set_user_grid_intensity {"gPerKwh":330}',
      ]);
      const record = await page.evaluate(
        () => JSON.parse(localStorage.getItem("tovra:onboarding_data") ?? "null") as unknown,
      );
      expect(record).toMatchObject({
        location: { country: "Germany" },
        energy: { provider: "" },
        estimatedCarbonIntensity: 330,
        completedAt: "2025-01-31T12:34:56.789Z",
      });
      expect((await harness.service.rows("profiles")).filter((r) => r.id === bo.id)).toEqual([
        {
          id: bo.id,
          email: bo.email,
          first_name: "Ann",
          last_name: "Lee",
          full_name: "Ann Lee",
          country: "DE",
        },
      ]);

      await expect
        .poll(() => other.getByTestId("effective-intensity").textContent())
        .toBe("Your effective intensity: 330 g CO2/kWh");
      expect(await other.getByTestId("carbon-factor").textContent()).toContain(
        "Country: Germany (330 g CO2/kWh from Ember 2025)Provider: not set",
      );
    } finally {
      await context.close();
    }
  });

  it("finishes the wizard when storage refuses every write of the answers", async () => {
    const cy = await harness.account("cy");
    const context = await harness.context();
    try {
      await context.addInitScript(() => {
        const prototype = Storage.prototype;
        const set_item = Object.getOwnPropertyDescriptor(prototype, "setItem")?.value as (
          this: Storage,
          key: string,
          value: string,
        ) => void;
        prototype.setItem = function (this: Storage, key: string, value: string) {
          if (key.startsWith("tovra:onboarding")) {
            throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
          }
          set_item.call(this, key, value);
        };
      });
      const page = await harness.open_main(context, { answers: live_answers });
      await sign_in(page, cy);
      await page.getByTestId("onboarding").waitFor();
      await page.getByPlaceholder("Your first name").fill("Cy");
      await page.getByPlaceholder("Your last name").fill("Ng");
      await choose(page, "Select brand…", "Dell");
      await choose(page, "Select model…", "XPS 13");
      await choose(page, "Select year…", "2024");
      await next(page);
      await choose(page, "Select country…", "Netherlands");
      await next(page);
      await choose(page, "Select provider…", "Vandebron");
      await next(page);
      for (const option of ["5-8 hours", "Work", "Regular"]) await choose(page, "Select…", option);
      await next(page);
      await page.getByRole("button", { name: "Go to Dashboard" }).click();
      await page.getByTestId("dashboard").waitFor();
      expect(await page.getByTestId("onboarding").count()).toBe(0);
    } finally {
      await context.close();
    }
  });

  it("a second account on this machine gets the machine's answers but not the first's names", async () => {
    const [fay, gus] = [await harness.account("fay"), await harness.account("gus")];
    const context = await harness.context();
    try {
      const page = await harness.open_main(context, {
        storage: {
          ...onboarded,
          "tovra:onboarding_data": onboarding_record("Netherlands", "Vandebron"),
        },
      });
      // The first account names itself on the profile page.
      await sign_in(page, fay);
      await go_to(page, "profile");
      await page.getByTestId("profile").waitFor();
      await page.getByPlaceholder("Your first name").fill("Fay");
      await page.getByPlaceholder("Your last name").fill("Lind");
      await page.getByRole("button", { name: "Save" }).click();
      await page.getByText("Profile saved successfully.").waitFor();
      await page.getByRole("button", { name: "My Account" }).click();
      await page.getByRole("menuitem", { name: "Log out" }).click();

      await sign_in(page, gus);
      await go_to(page, "profile");
      await page.getByTestId("profile").waitFor();
      expect(await page.getByTestId("profile-name").textContent()).toBe("No name set");
      expect(await page.getByPlaceholder("Your first name").inputValue()).toBe("");
      expect(await page.getByRole("button", { name: "Netherlands" }).isVisible()).toBe(true);
      await page.getByRole("button", { name: "Save" }).click();
      await page.getByText("Profile saved successfully.").waitFor();
      const rows = await harness.service.rows("profiles");
      expect(rows.find((r) => r.id === gus.id)).toEqual({
        id: gus.id,
        email: gus.email,
        first_name: "",
        last_name: "",
        full_name: "",
        country: "NL",
      });
      expect(rows.find((r) => r.id === fay.id)).toMatchObject({ first_name: "Fay" });
    } finally {
      await context.close();
    }
  });

  it("the dashboard greets a seeded user and shows the seeded savings and week", async () => {
    const dee = await harness.account("dee");
    const now = new Date();
    const this_month = local_date_days_before(now, 0);
    const first_of_month = new Date(now.getFullYear(), now.getMonth(), 1, 12);
    await harness.service.seed("profiles", [
      { id: dee.id, first_name: "Dee", full_name: "Dee Example" },
    ]);
    await harness.service.seed("carbon_savings", [
      {
        user_id: dee.id,
        date: this_month,
        source: "clean",
        co2_grams_saved: 1500,
        created_at: new Date(
          Math.max(first_of_month.getTime(), now.getTime() - 60_000),
        ).toISOString(),
      },
      {
        user_id: dee.id,
        date: this_month,
        source: "process",
        co2_grams_saved: 700,
        created_at: now.toISOString(),
      },
    ]);
    await harness.service.seed(
      "daily_system_stats",
      Array.from({ length: 10 }, (_, k) => ({
        user_id: dee.id,
        date: local_date_days_before(now, k),
        device_name: "Laptop",
        total_co2_grams: 400 + 100 * k,
      })),
    );
    const context = await harness.context();
    try {
      const page = await harness.open_main(context, {
        storage: {
          ...onboarded,
          "tovra:onboarding_data": onboarding_record("Netherlands", "Vandebron"),
        },
        answers: live_answers,
      });
      await sign_in(page, dee);
      // This machine has not shown the dashboard before.
      await page.getByText("Welcome, Dee").waitFor();
      await expect.poll(() => page.getByTestId("co2-saved-value").textContent()).toBe("2.2");
      const actual = page.getByTestId("month-actual");
      // The chooser starts two months back: the current month is the third column.
      await expect.poll(() => actual.nth(2).textContent()).toBe("2.2");
      expect(await page.getByTestId("month-total").textContent()).toBe("2.2 / 10.0 kg");
      expect(await page.getByText("Days in a row").locator("..").textContent()).toContain(
        "Clean Streak7",
      );
      // Oldest at the left, today at the right.
      expect(await page.getByTestId("week-bar").allTextContents()).toEqual([
        "1.00kg",
        "0.90kg",
        "0.80kg",
        "0.70kg",
        "0.60kg",
        "0.50kg",
        "0.40kg",
      ]);
      // 18 W at the Vandebron intensity (254 x 0.3 = 76.2 g/kWh) with a country: three columns.
      await expect
        .poll(() => page.getByTestId("live-cell").first().textContent())
        .toBe("18.0 WDrawing right now");
      expect(await page.getByTestId("live-cell").allTextContents()).toEqual([
        "18.0 WDrawing right now",
        "1.4 gCO2/hPer hour",
        "€0.12Per day at this rate",
        "500.0 WhEnergy used",
        "38 gCO2Carbon emitted",
        "€0.14Energy cost",
      ]);
      await shoot(page, "dashboard.png", "page-area");
    } finally {
      await context.close();
    }
  });

  it("the dashboard says so when nothing was saved this month", async () => {
    const hal = await harness.account("hal");
    const context = await harness.context();
    try {
      const page = await harness.open_main(context, { storage: onboarded, answers: live_answers });
      await sign_in(page, hal);
      const card = page.getByTestId("savings-by-source");
      await expect
        .poll(() => card.getByTestId("no-savings").textContent())
        .toBe("No savings recorded this month yet");
      expect(await card.getByTestId("month-total").textContent()).toBe("0.0 / 10.0 kg");
    } finally {
      await context.close();
    }
  });

  it("insights shows the country table and the stored provider's effective intensity", async () => {
    const eve = await harness.account("eve");
    const context = await harness.context();
    try {
      const page = await harness.open_main(context, {
        storage: { ...onboarded, "tovra:onboarding_data": onboarding_record("Poland", "PGE") },
        answers: { "plugin:shell|open": { value: null } },
      });
      await sign_in(page, eve);
      await page.getByRole("button", { name: "Insights" }).click();
      await page.getByTestId("insights").waitFor();
      const factor = await page.getByTestId("carbon-factor").textContent();
      expect(factor).toContain("Country: Poland (589 g CO2/kWh from Ember 2025)");
      expect(factor).toContain("Provider: PGE (Tier F: Fossil-heavy / no claim)");
      expect(await page.getByTestId("effective-intensity").textContent()).toBe(
        "Your effective intensity: 707 g CO2/kWh",
      );
      const rows = await page.getByTestId("country-row").allTextContents();
      expect(rows[0]).toBe("AustraliaA$0.33AUD525");
      expect(rows.at(-1)).toBe("United States$0.16USD384");
      expect(rows).toContain("Japan¥31JPY477");
      expect(rows).toHaveLength(21);
      // The headers are drawn in capitals; their units keep their own case.
      const headers = await page
        .getByRole("columnheader")
        .evaluateAll((cells) => cells.map((c) => (c as HTMLElement).innerText));
      expect(headers).toEqual([
        "COUNTRY",
        "PRICE PER kWh (LOCAL)",
        "CURRENCY",
        "GRID INTENSITY (gCO₂/kWh)",
      ]);

      await page.getByRole("link", { name: "GHG Protocol Scope 2 (2015)" }).press("Enter");
      expect(await calls_of(page, ["plugin:shell|open"])).toEqual([
        'plugin:shell|open {"path":"https://ghgprotocol.org/scope-2-guidance"}',
      ]);
      await page.getByRole("link", { name: "Change in Profile" }).click();
      await page.getByTestId("profile").waitFor();
      expect(await page.getByTestId("page-area").getAttribute("data-tab")).toBe("profile");
    } finally {
      await context.close();
    }
  });
});
