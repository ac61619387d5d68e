// One signed-in tour: every page that states the grid intensity states the same one.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { Harness, sign_in } from "./harness.ts";

let harness: Harness;

beforeAll(async () => {
  harness = await Harness.start();
});

afterAll(async () => {
  await harness.stop();
});

describe("a signed-in tour", () => {
  it("shows one grid intensity on every page that shows one", async () => {
    const account = await harness.account("tour");
    const context = await harness.context();
    try {
      // Germany with a green provider: 330 g at the plug, 49.5 g with the provider's factor.
      const page = await harness.open_main(context, {
        storage: {
          "tovra:onboarding_completed": "true",
          "tovra:onboarding_data": JSON.stringify({
            location: { country: "Germany" },
            energy: { provider: "Naturstrom" },
          }),
        },
        answers: {
          get_battery_report: {
            value: {
              present: true,
              design_capacity_mwh: 60_000,
              full_charge_capacity_mwh: 50_000,
              health_percent: 83.3,
              cycle_count: 350,
              charge_percent: 64,
              status: "Discharging",
            },
          },
          get_active_power_mode: { value: "balanced" },
        },
      });
      await sign_in(page, account);
      const seen: Record<string, string> = {};
      for (const [tab, testid] of [
        ["Agent", "intensity-line"],
        ["System", "footprint-basis"],
        ["Battery", "forecast-basis"],
        ["Insights", "effective-intensity"],
      ] as const) {
        await page.getByRole("button", { name: tab, exact: true }).click();
        const line = page.getByTestId(testid);
        await line.waitFor();
        seen[tab] = (await line.textContent()) ?? "";
      }
      for (const [tab, text] of Object.entries(seen)) {
        const figures = [...text.matchAll(/(\d+(?:\.\d+)?)\s*g\s?CO/g)].map((m) => m[1]);
        expect(figures, `${tab}: ${text}`).not.toHaveLength(0);
        // The effective figure, rounded as each page rounds it; never the country's 330 alone.
        expect(
          figures.some((f) => Math.round(Number(f)) === 50),
          `${tab}: ${text}`,
        ).toBe(true);
      }
    } finally {
      await context.close();
    }
  });
});
