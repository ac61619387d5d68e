/// <reference types="node" />
// The page shell in Debian's chromium: the session check, window sizing, agent focus, log-out,
// the toast and the documents' security policy.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { calls_of, emit } from "./fake_host.ts";
import { Harness, screenshot_path, sign_in, type TestAccount } from "./harness.ts";

let harness: Harness;
let dee: TestAccount;

beforeAll(async () => {
  harness = await Harness.start();
  dee = await harness.account("dee");
});

afterAll(async () => {
  await harness.stop();
});

const onboarded = { "tovra:onboarding_completed": "true" };

describe("page shell", () => {
  it("shows sign-in at 4 s and the signed-in screen when a late session arrives", async () => {
    // Sign in once, then make the stored session's token expired so that restoring it needs
    // the service, whose answer the test holds back.
    let release: () => void = () => undefined;
    const released = new Promise<void>((ok) => (release = ok));
    let holding = false;
    const context = await harness.context(async (route) => {
      if (holding && route.request().url().includes("grant_type=refresh_token")) await released;
    });
    try {
      const first = await harness.open_main(context, { storage: onboarded });
      await sign_in(first, dee);
      await first.evaluate(() => {
        for (const key of Object.keys(localStorage)) {
          if (!key.startsWith("sb-")) continue;
          const session = JSON.parse(localStorage.getItem(key) ?? "{}") as Record<string, unknown>;
          session.expires_at = Math.floor(Date.now() / 1000) - 60;
          localStorage.setItem(key, JSON.stringify(session));
        }
      });
      await first.close();

      holding = true;
      const opened = Date.now();
      const page = await harness.open_main(context);
      await page.getByTestId("sign-in").waitFor({ timeout: 6000 });
      const shown_after = Date.now() - opened;
      expect(shown_after).toBeGreaterThanOrEqual(3900);
      expect(await calls_of(page, ["plugin:window|set_size"])).toEqual([
        'plugin:window|set_size {"width":400,"height":600}',
      ]);

      await new Promise((ok) => setTimeout(ok, Math.max(0, 4500 - (Date.now() - opened))));
      release();
      await page.getByTestId("title-bar").waitFor();
      expect(await page.getByTestId("page-area").getAttribute("data-tab")).toBe("dashboard");
      await expect
        .poll(() => calls_of(page, ["plugin:window|set_size"]))
        .toEqual([
          'plugin:window|set_size {"width":400,"height":600}',
          'plugin:window|set_size {"width":1050,"height":700}',
        ]);
    } finally {
      release();
      await context.close();
    }
  });

  it("opens the agent tab and shows the window on tovra:focusAgent", async () => {
    const context = await harness.context();
    try {
      const page = await harness.open_main(context, {
        storage: onboarded,
        answers: { is_autostart: { value: true } },
      });
      await sign_in(page, dee);
      await page.screenshot({ path: screenshot_path("signed-in-shell.png") });
      expect(await calls_of(page, ["show_window"])).toEqual([]);
      await expect.poll(() => emit(page, "tovra:focusAgent")).toBe(1);
      await expect.poll(() => page.getByTestId("page-area").getAttribute("data-tab")).toBe("agent");
      expect(await calls_of(page, ["show_window"])).toEqual(["show_window"]);
      expect(
        await page.getByRole("button", { name: "Agent", exact: true }).getAttribute("aria-current"),
      ).toBe("page");
    } finally {
      await context.close();
    }
  });

  it("logs out: the session and the remembered e-mail go, and the window returns to 400 x 600", async () => {
    const context = await harness.context();
    try {
      const page = await harness.open_main(context, { storage: onboarded });
      await sign_in(page, dee, true);
      const session_keys = () =>
        page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith("sb-")));
      expect(await session_keys()).toHaveLength(1);

      await page.getByRole("button", { name: "My Account" }).click();
      await page.getByRole("menuitem", { name: "Log out" }).click();
      await page.getByTestId("sign-in").waitFor();
      expect(await session_keys()).toEqual([]);
      expect(
        await page.evaluate(() => [
          localStorage.getItem("tovra-remember-me"),
          localStorage.getItem("tovra-email"),
          localStorage.getItem("tovra:onboarding_completed"),
        ]),
      ).toEqual([null, null, "true"]);
      const sizes = await calls_of(page, ["plugin:window|set_size", "plugin:window|set_min_size"]);
      expect(sizes.slice(-2)).toEqual([
        'plugin:window|set_size {"width":400,"height":600}',
        'plugin:window|set_min_size {"width":400,"height":600}',
      ]);
      // The next start finds no session.
      await page.reload();
      await page.getByTestId("sign-in").waitFor();
    } finally {
      await context.close();
    }
  });

  it("logs out while the account service cannot be reached, and stays logged out", async () => {
    const context = await harness.context();
    try {
      const page = await harness.open_main(context, { storage: onboarded });
      await sign_in(page, dee);
      await page.route("**/auth/v1/**", (route) => route.abort("connectionrefused"));
      await page.getByRole("button", { name: "My Account" }).click();
      await page.getByRole("menuitem", { name: "Log out" }).click();
      await page.getByTestId("sign-in").waitFor();
      expect(
        await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith("sb-"))),
      ).toEqual([]);
      await page.reload();
      await page.getByTestId("sign-in").waitFor();
      expect(await page.getByTestId("title-bar").count()).toBe(0);
    } finally {
      await context.close();
    }
  });

  it("drops the close button's red once the window has been closed to the tray", async () => {
    const context = await harness.context();
    try {
      const page = await harness.open_main(context, { storage: onboarded });
      await sign_in(page, dee);
      const close = page.getByTestId("title-bar").getByRole("button", { name: "Close" });
      const background = () => close.evaluate((b) => getComputedStyle(b).backgroundColor);
      await close.hover();
      await expect.poll(background).toBe("rgba(239, 68, 68, 0.9)");
      // The host hides the window; it comes back from the tray with the pointer elsewhere and
      // no leave event in between.
      await close.click();
      await expect.poll(() => calls_of(page, ["plugin:window|close"])).toHaveLength(1);
      await expect.poll(background).toBe("rgba(0, 0, 0, 0)");
    } finally {
      await context.close();
    }
  });

  it("navigates on request, and an unknown tab shows the dashboard with no entry marked", async () => {
    const context = await harness.context();
    try {
      const page = await harness.open_main(context, { storage: onboarded });
      await sign_in(page, dee);
      const marked = () => page.locator("nav [aria-current=page]").allTextContents();
      await page.evaluate(() =>
        window.dispatchEvent(new CustomEvent("tovra:navigateTo", { detail: "battery" })),
      );
      expect(await marked()).toEqual(["Battery"]);
      for (const detail of ["nowhere", undefined]) {
        await page.evaluate(
          (d) => window.dispatchEvent(new CustomEvent("tovra:navigateTo", { detail: d })),
          detail,
        );
        expect(await marked()).toEqual([]);
        expect(await page.getByTestId("dashboard").isVisible()).toBe(true);
      }
      await page.getByRole("button", { name: "My Account" }).click();
      await page.getByRole("menuitem", { name: "Settings" }).click();
      expect(await page.getByTestId("page-area").getAttribute("data-tab")).toBe("settings");
      expect(await marked()).toEqual([]);
      expect(await page.getByRole("menu").count()).toBe(0);
    } finally {
      await context.close();
    }
  });

  it("shows the toast for a saving above 0 g only, and ends it about 4 s after the last", async () => {
    const context = await harness.context();
    try {
      const page = await harness.open_main(context, { storage: onboarded });
      await sign_in(page, dee);
      const save = (detail: unknown) =>
        page.evaluate(
          (d) => window.dispatchEvent(new CustomEvent("tovra:carbonSaved", { detail: d })),
          detail,
        );
      for (const detail of [undefined, { co2Grams: 0 }, { co2Grams: -3 }, { co2Grams: "12" }]) {
        await save(detail);
        expect(await page.getByTestId("carbon-toast").count()).toBe(0);
      }
      // Time moves only when the test moves it: the dashboard behind the toast keeps the page
      // busy for a while after every saving, which must not eat into the 4 s.
      await page.clock.install();
      await page.clock.pauseAt(Date.now() + 1000);
      await save({ co2Grams: 120, mbFreed: 0.6, source: "clean" });
      await page.getByText("You just saved 120 g CO₂").waitFor();
      await page.clock.runFor(2000);
      await save({ co2Grams: 1500, mbFreed: 1.4, source: "process" });
      await page.getByText("You just saved 1.5 kg CO₂").waitFor();
      expect(await page.getByText("💾 1 MB freed").isVisible()).toBe(true);
      // The card's own countdown runs 4 s from the second saving, then it slides out.
      await page.clock.runFor(3900);
      expect(await page.getByTestId("carbon-toast").getAttribute("data-phase")).toBe("shown");
      await page.clock.runFor(600);
      await expect.poll(() => page.getByTestId("carbon-toast").count()).toBe(0);
    } finally {
      await context.close();
    }
  });

  it("keeps to its security policy: own origin and the service only", async () => {
    const context = await harness.context();
    try {
      const page = await harness.open_main(context);
      await page.getByTestId("sign-in").waitFor();
      const outcome = await page.evaluate(
        async (other) => {
          const tries: Record<string, string> = {};
          for (const [name, url] of Object.entries(other)) {
            try {
              await fetch(url);
              tries[name] = "allowed";
            } catch {
              tries[name] = "blocked";
            }
          }
          const logo = document.createElement("img");
          logo.src = "/tovra-logo-color-32.png";
          await new Promise((ok) => {
            logo.onload = logo.onerror = ok;
            document.body.append(logo);
          });
          tries.logo = logo.naturalWidth === 32 ? "loaded" : "missing";
          return tries;
        },
        {
          own: "/index.html",
          service: "http://127.0.0.1:27630/auth/v1/health",
          elsewhere: "http://localhost:9/",
        },
      );
      expect(outcome).toEqual({
        own: "allowed",
        service: "allowed",
        elsewhere: "blocked",
        logo: "loaded",
      });
    } finally {
      await context.close();
    }
  });
});
