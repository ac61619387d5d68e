/// <reference types="node" />
// The apps page in Debian's chromium with the fake host and a fake clock.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { calls_of, host_calls } from "./fake_host.ts";
import { Harness, screenshot_path, sign_in, type TestAccount } from "./harness.ts";

let harness: Harness;
let user: TestAccount;

beforeAll(async () => {
  harness = await Harness.start();
  user = await harness.account("apps-page");
});

afterAll(async () => {
  await harness.stop();
});

function app(name: string, extra: Record<string, unknown> = {}) {
  return {
    name,
    version: "1.0",
    publisher: "Example Ltd",
    install_date: "20240315",
    size_kb: 2_097_152,
    install_location: `C:\\Program Files\\${name}`,
    uninstall_string: `"C:\\Program Files\\${name}\\uninstall.exe" /S`,
    current_mw: null,
    running_pid_count: 0,
    is_msix_uninstall: false,
    app_kind: "user_app",
    window_avg_mw: null,
    window_cpu_seconds: 0,
    window_size_seconds: 60,
    ...extra,
  };
}

const installed = [
  app("Editor", { window_avg_mw: 1500, window_cpu_seconds: 4.5 }),
  app("Photos", {
    publisher: "Microsoft Corporation",
    uninstall_string: "ms-settings:appsfeatures-app",
    is_msix_uninstall: true,
    size_kb: 1536,
  }),
  app("Runtime Pack", { app_kind: "runtime", publisher: "", install_date: "" }),
  app("Player", { window_avg_mw: 7.25, window_cpu_seconds: 0.2, size_kb: 512 }),
];

async function open_apps(apps: unknown[] = installed): Promise<Page> {
  const context = await harness.context();
  const page = await harness.open_main(context, {
    storage: { "tovra:onboarding_completed": "true" },
    answers: {
      begin_cpu_sampling: { value: null },
      get_installed_apps: { value: apps },
      uninstall_app: { value: null },
    },
  });
  await sign_in(page, user);
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 1_000);
  await page.getByRole("button", { name: "Apps", exact: true }).click();
  await page.getByTestId("apps-page").waitFor();
  return page;
}

/** Times of the list loads, in ms of the page's clock. */
async function load_times(page: Page): Promise<number[]> {
  return (await host_calls(page))
    .filter((c) => c.command === "get_installed_apps")
    .map((c) => Math.round(c.at));
}

describe("apps page", () => {
  it("re-polls 3, 6, 9, 12 and 15 s after a confirmed uninstall, beside the 10 s poll", async () => {
    const page = await open_apps();
    try {
      const opening = await load_times(page);
      expect(opening).toHaveLength(1);
      const [first] = opening;
      // Half-way between seconds, so no re-poll falls on the 10 s poll.
      await page.clock.runFor(1_500);

      const row = page.getByTestId("app-row").filter({ hasText: "Editor" });
      await row.getByRole("button", { name: "Uninstall" }).click();
      const dialog = page.getByRole("dialog");
      expect(await dialog.getByRole("heading").textContent()).toBe("Uninstall Editor?");
      await dialog.getByRole("button", { name: "Uninstall" }).click();
      await dialog.waitFor({ state: "detached" });
      const uninstalls = (await host_calls(page)).filter((c) => c.command === "uninstall_app");
      expect(uninstalls.map((c) => c.args)).toEqual([
        { uninstallString: '"C:\\Program Files\\Editor\\uninstall.exe" /S' },
      ]);
      const [uninstall] = uninstalls;
      expect(await page.getByTestId("uninstall-banner").innerText()).toContain(
        "Uninstaller launched for Editor. Auto-refreshing list...",
      );

      await page.clock.runFor(14_000);
      expect(await page.getByTestId("uninstall-banner").count()).toBe(1);
      await page.clock.runFor(1_000);
      await page.getByTestId("uninstall-banner").waitFor({ state: "detached" });
      await page.clock.runFor(10_000);

      const start = Math.round(uninstall.at);
      const times = await load_times(page);
      const poll = times.filter((t) => (t - first) % 10_000 === 0).map((t) => t - first);
      const repoll = times.filter((t) => (t - first) % 10_000 !== 0).map((t) => t - start);
      expect(poll).toEqual([0, 10_000, 20_000]);
      expect(repoll).toEqual([3_000, 6_000, 9_000, 12_000, 15_000]);
    } finally {
      await page.context().close();
    }
  });

  it("opens a Store app's removal at once and keeps system parts from the uninstaller", async () => {
    const page = await open_apps();
    try {
      const rows = page.getByTestId("app-row");
      expect(await page.getByTestId("apps-Total Apps").textContent()).toBe("4");
      // Live apps first, by CPU seconds; the rest by name.
      expect(
        (await rows.allInnerTexts()).map((t) => t.split("\t")[0]?.trim().split("\n")[0]),
      ).toEqual(["Editor", "Player", "Photos", "Runtime Pack"]);
      const editor = await rows.filter({ hasText: "Editor" }).innerText();
      expect(editor).toContain("1,500");
      expect(editor).toContain("0.689");
      expect(editor).toContain("15-03-24");
      expect(editor).toContain("2.00 GB");
      const runtime = rows.filter({ hasText: "Runtime Pack" });
      expect(await runtime.getByRole("button", { name: "Runtime" }).isDisabled()).toBe(true);
      expect(await runtime.innerText()).toContain("Not available");
      await page.screenshot({ path: screenshot_path("apps-page.png"), fullPage: true });

      await rows.filter({ hasText: "Photos" }).getByRole("button", { name: "Uninstall" }).click();
      await expect
        .poll(() => calls_of(page, ["uninstall_app"]))
        .toEqual(['uninstall_app {"uninstallString":"ms-settings:appsfeatures-app"}']);
      expect(await page.getByRole("dialog").count()).toBe(0);
      expect(await page.getByTestId("uninstall-banner").count()).toBe(0);
    } finally {
      await page.context().close();
    }
  });

  it("stops promising usage history once a list asked for after 5 s still has no window", async () => {
    const page = await open_apps(
      installed.map((a) => ({
        ...a,
        window_avg_mw: null,
        window_cpu_seconds: 0,
        window_size_seconds: 0,
      })),
    );
    try {
      const panel = page.getByTestId("top-users");
      await expect
        .poll(() => panel.innerText())
        .toContain("Building usage history... data appears within 5 seconds.");
      await page.clock.runFor(10_000);
      await expect
        .poll(() => panel.innerText())
        .toContain("Usage data is not available for your installed apps on this device.");
    } finally {
      await page.context().close();
    }
  });
});
