/// <reference types="node" />
// The settings page in Debian's chromium with the fake host and the local account service.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { calls_of, host_calls, type Answer } from "./fake_host.ts";
import { Harness, screenshot_path, sign_in, type TestAccount } from "./harness.ts";

let harness: Harness;

beforeAll(async () => {
  harness = await Harness.start();
});

afterAll(async () => {
  await harness.stop();
});

const all_alerts_on = {
  enabled: true,
  long_uptime: true,
  high_ram: true,
  high_cpu: true,
  high_gpu: true,
  bypass_quiet_hours: true,
};

// The host's answer without quiet hours: the page shows the default ones.
const stored_settings = {
  daily_summary: { enabled: true, time: "09:15" },
  smart_alerts: { ...all_alerts_on, high_gpu: false },
};

async function open_settings(
  user: TestAccount,
  answers: Record<string, Answer> = {},
  storage: Record<string, string> = {},
): Promise<Page> {
  const context = await harness.context();
  const page = await harness.open_main(context, {
    storage: { "tovra:onboarding_completed": "true", ...storage },
    answers: {
      get_notification_settings: { value: stored_settings },
      update_notification_settings: { value: null },
      ...answers,
    },
  });
  await sign_in(page, user);
  await page.getByRole("button", { name: "My Account" }).click();
  await page.getByRole("menuitem", { name: "Settings" }).click();
  await page.getByTestId("settings-page").waitFor();
  return page;
}

/** The settings each update sent, in order. */
async function updates(page: Page): Promise<unknown[]> {
  return (await host_calls(page))
    .filter((c) => c.command === "update_notification_settings")
    .map((c) => c.args.settings);
}

async function warned(page: Page): Promise<boolean> {
  return (await page.getByTestId("quiet-hours-warning").count()) === 1;
}

/** Pictures the whole settings page: the window grows to the page's content for the picture. */
async function shoot(page: Page, name: string): Promise<void> {
  const size = page.viewportSize() ?? { width: 1050, height: 700 };
  const hidden = await page.getByTestId("page-area").evaluate((area) => {
    area.scrollTop = 0;
    return area.scrollHeight - area.clientHeight;
  });
  await page.setViewportSize({ width: size.width, height: size.height + hidden });
  await page.screenshot({ path: screenshot_path(name) });
  await page.setViewportSize(size);
}

describe("settings page", () => {
  it("loads the host's notification settings, warns inside quiet hours and sends each change whole", async () => {
    const user = await harness.account("settings-notify");
    const page = await open_settings(user, {
      get_notification_settings: { value: stored_settings, delay_ms: 1500 },
    });
    try {
      // Until the host answers, the defaults show and nothing can be changed.
      const quiet_switch = page.getByRole("switch", { name: "Quiet hours", exact: true });
      expect(await quiet_switch.isDisabled()).toBe(true);
      expect(await page.getByLabel("Daily summary time").isDisabled()).toBe(true);
      await page.locator('[data-testid="notifications"][data-loaded="true"]').waitFor();

      expect(await quiet_switch.getAttribute("aria-checked")).toBe("true");
      expect(await page.getByLabel("Quiet hours start").inputValue()).toBe("20:00");
      expect(await page.getByLabel("Quiet hours end").inputValue()).toBe("09:00");
      expect(
        await page.getByRole("switch", { name: "High GPU" }).getAttribute("aria-checked"),
      ).toBe("false");
      expect(await warned(page)).toBe(false);

      const steps: [string, string, boolean][] = [
        ["Daily summary time", "08:30", true],
        ["Daily summary time", "22:00", true],
        ["Daily summary time", "09:00", false],
        ["Daily summary time", "20:00", true],
        ["Quiet hours start", "13:00", true],
        ["Quiet hours end", "14:00", false],
        ["Daily summary time", "13:30", true],
        ["Quiet hours end", "13:00", false],
        ["Quiet hours end", "14:00", true],
      ];
      for (const [field, value, warns] of steps) {
        await page.getByLabel(field).fill(value);
        await expect.poll(() => warned(page), { message: `${field} ${value}` }).toBe(warns);
      }
      expect(await page.getByTestId("quiet-hours-warning").textContent()).toBe(
        "Daily summary time must be outside quiet hours",
      );
      await page.getByLabel("Quiet hours end").blur();
      await shoot(page, "settings.png");

      await quiet_switch.click();
      await expect.poll(() => warned(page)).toBe(false);
      expect(await page.getByLabel("Quiet hours start").isDisabled()).toBe(true);

      await page.getByRole("switch", { name: "High GPU" }).click();
      await page.getByRole("switch", { name: "Smart alerts" }).click();
      expect(await page.getByRole("switch", { name: "Long uptime" }).isDisabled()).toBe(true);

      const sent = await updates(page);
      expect(sent).toHaveLength(steps.length + 3);
      expect(sent.at(-1)).toEqual({
        daily_summary: { enabled: true, time: "13:30" },
        smart_alerts: { ...all_alerts_on, enabled: false },
        quiet_hours: { enabled: false, start: "13:00", end: "14:00" },
      });
      expect(sent[0]).toEqual({
        ...stored_settings,
        daily_summary: { enabled: true, time: "08:30" },
        quiet_hours: { enabled: true, start: "20:00", end: "09:00" },
      });
    } finally {
      await page.context().close();
    }
  });

  it("enters a time typed into the field, fast or slow, and drops a half-typed one", async () => {
    const user = await harness.account("settings-typing");
    const page = await open_settings(user);
    try {
      await page.locator('[data-testid="notifications"][data-loaded="true"]').waitFor();
      type Sent = Record<string, Record<string, string> | undefined>;
      const cases: [string, string, string, string, number, string][] = [
        // field, its group and key, keys typed after a click, delay between keys in ms, time
        ["Daily summary time", "daily_summary", "time", "0828", 0, "08:28"],
        ["Daily summary time", "daily_summary", "time", "0745", 120, "07:45"],
        ["Daily summary time", "daily_summary", "time", "6:05", 0, "06:05"],
        ["Quiet hours start", "quiet_hours", "start", "2215", 0, "22:15"],
        ["Quiet hours end", "quiet_hours", "end", "0630", 40, "06:30"],
      ];
      for (const [field, group, key, keys, delay, want] of cases) {
        const before = (await updates(page)).length;
        await page.getByLabel(field).click();
        await page.keyboard.type(keys, { delay });
        await expect.poll(() => page.getByLabel(field).inputValue()).toBe(want);
        const sent = (await updates(page)).slice(before) as Sent[];
        // One whole time, never the digits on their way to it.
        expect(
          sent.map((u) => u[group]?.[key]),
          `${field} ${keys}`,
        ).toEqual([want]);
      }

      // A time that cannot be is not sent, and leaving the field shows the stored one.
      const before = (await updates(page)).length;
      await page.getByLabel("Daily summary time").click();
      await page.keyboard.type("2575");
      await page.keyboard.press("Tab");
      expect(await page.getByLabel("Daily summary time").inputValue()).toBe("06:05");
      expect(await updates(page)).toHaveLength(before);
    } finally {
      await page.context().close();
    }
  });

  it("sends the support form's trimmed texts and says how it went", async () => {
    const user = await harness.account("settings-support");
    await harness.service.seed("profiles", [{ id: user.id, full_name: "Ann Example" }]);
    const page = await open_settings(user, { send_support_email: { value: null } });
    try {
      const name = page.getByLabel("Name");
      const email = page.getByLabel("Email");
      const message = page.getByLabel("Message");
      const send = page.getByRole("button", { name: "Send Message" });
      await expect.poll(() => name.inputValue()).toBe("Ann Example");
      expect(await email.inputValue()).toBe(user.email);

      await message.fill("   \n  ");
      expect(await send.isDisabled()).toBe(true);
      await name.fill("  Ann  ");
      await message.fill("  The scan stops early.\n ");
      await send.click();
      const status = page.getByTestId("support-status");
      await expect.poll(() => status.textContent()).toBe("Message sent! We'll be in touch soon.");
      expect(await calls_of(page, ["send_support_email"])).toEqual([
        `send_support_email ${JSON.stringify({
          name: "Ann",
          email: user.email,
          message: "The scan stops early.",
        })}`,
      ]);
      expect(await message.inputValue()).toBe("");
      expect(await name.inputValue()).toBe("  Ann  ");

      await page.evaluate(() => {
        const host = globalThis.__TOVRA_TEST_HOST__;
        if (host) host.answers.send_support_email = { error: "Failed to send: HTTP 500" };
      });
      await message.fill("Second try");
      await send.click();
      await expect.poll(() => status.textContent()).toBe("Something went wrong. Please try again.");
      expect(await message.inputValue()).toBe("Second try");
    } finally {
      await page.context().close();
    }
  });

  it("resets the savings history, opens the portal, keeps the goal and the sound flag", async () => {
    const user = await harness.account("settings-reset");
    await harness.service.seed("carbon_savings", [
      {
        user_id: user.id,
        date: "2026-01-05",
        source: "clean",
        co2_grams_saved: 250,
        created_at: "2026-01-05T10:00:00Z",
      },
    ]);
    const page = await open_settings(
      user,
      { "plugin:shell|open": { value: null } },
      { "tovra:soundEffects": "false", "tovra:monthly_co2_target": "12.5" },
    );
    try {
      const open_dialog = page.getByRole("button", { name: "Reset savings history" });
      const dialog = page.getByRole("dialog");
      await open_dialog.click();
      expect(await dialog.getByRole("heading").textContent()).toBe("Reset savings history?");
      await page.screenshot({ path: screenshot_path("settings-reset.png") });
      await dialog.getByRole("button", { name: "Cancel" }).click();
      await dialog.waitFor({ state: "detached" });
      const mine = async () =>
        (await harness.service.rows("carbon_savings")).filter((r) => r.user_id === user.id);
      expect(await mine()).toHaveLength(1);

      const result = page.getByTestId("reset-result");
      for (const text of [
        "Cleared 1 savings record. Dashboard will refresh.",
        "No savings records to clear.",
      ]) {
        await open_dialog.click();
        await dialog.getByRole("button", { name: "Reset" }).click();
        await dialog.waitFor({ state: "detached" });
        await expect.poll(() => result.textContent()).toBe(text);
      }
      expect(await mine()).toEqual([]);
      // The result goes 5 s after the reset.
      await result.waitFor({ state: "detached", timeout: 15_000 });

      await page.getByRole("button", { name: "Open portal" }).click();
      await expect
        .poll(() => calls_of(page, ["plugin:shell|open"]))
        .toEqual([
          `plugin:shell|open ${JSON.stringify({ path: "https://tovra.app/portal/settings#delete-account" })}`,
        ]);

      const sound = page.getByRole("switch", { name: "Sound effects" });
      expect(await sound.getAttribute("aria-checked")).toBe("false");
      await sound.click();
      expect(await sound.getAttribute("aria-checked")).toBe("true");
      expect(await page.evaluate(() => localStorage.getItem("tovra:soundEffects"))).toBe("true");

      const target = page.getByLabel("Monthly CO₂ Target (kg)");
      expect(await target.inputValue()).toBe("12.5");
      await target.fill("");
      await page.getByRole("button", { name: "Save", exact: true }).click();
      expect(await page.getByTestId("goal-status").textContent()).toBe("Goal saved!");
      expect(await page.evaluate(() => localStorage.getItem("tovra:monthly_co2_target"))).toBe("0");
    } finally {
      await page.context().close();
    }
  });
});
