/// <reference types="node" />
// One browser, the built pages on loopback and the local account service for a test file.
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import {
  chromium,
  type Browser,
  type BrowserContext,
  type Page,
  type Route,
} from "playwright-core";
import { local_service_public_key, local_service_url } from "../../src/hosted/settings.ts";
import { LocalService, type TestAccount } from "../../src/test/local_service.ts";
import { inject_host, type Answer } from "./fake_host.ts";
import { serve_pages, type PageServer } from "./pages.ts";

export { type TestAccount } from "../../src/test/local_service.ts";

const web_dir = resolve(import.meta.dirname, "../..");

/** Where the built pages are: the build's own output, else the copy the global setup built. */
export function pages_dir(): string {
  return process.env.TOVRA_WEBUI_DIR ?? join(web_dir, "node_modules/.tmp/e2e-pages");
}

export function screenshot_path(name: string): string {
  const dir =
    process.env.TOVRA_SCREENSHOT_DIR ?? join(web_dir, "node_modules/.tmp/e2e-screenshots");
  mkdirSync(dir, { recursive: true });
  return join(dir, name);
}

/** The service address the pages were built with; requests to it go to the test's service. */
const built_service_url = (process.env.VITE_HOSTED_SERVICE_URL ?? "").trim() || local_service_url;

export class Harness {
  readonly built_service_url = built_service_url;

  private constructor(
    readonly browser: Browser,
    readonly pages: PageServer,
    readonly service: LocalService,
  ) {}

  static async start(): Promise<Harness> {
    const [browser, pages, service] = await Promise.all([
      chromium.launch({
        executablePath: process.env.TOVRA_CHROMIUM ?? "/usr/bin/chromium",
        headless: true,
        args: ["--no-sandbox", "--autoplay-policy=no-user-gesture-required"],
      }),
      serve_pages(pages_dir()),
      LocalService.start({ TOVRA_SERVICE_PUBLIC_KEY: local_service_public_key }),
    ]);
    return new Harness(browser, pages, service);
  }

  async stop(): Promise<void> {
    await Promise.allSettled([this.browser.close(), this.pages.close(), this.service.stop()]);
  }

  account(label: string): Promise<TestAccount> {
    return this.service.account(label);
  }

  async confirm(email: string): Promise<void> {
    const res = await fetch(`${this.service.url}/test/v1/confirm`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ email }),
    });
    if (res.status !== 200) throw new Error(`confirming failed: ${await res.text()}`);
  }

  /**
   * A fresh browser context (own local storage) whose requests to the built-in service
   * address reach the test's service. `hold` may delay a service request: it is awaited
   * before the request is passed on.
   */
  async context(hold?: (route: Route) => Promise<void>): Promise<BrowserContext> {
    const context = await this.browser.newContext({ viewport: { width: 1050, height: 700 } });
    // The host's answer to the pages' check of the service: the proof of the test's service,
    // which its requests reach in place of the built-in address.
    const built = new URL(built_service_url).host;
    const real = new URL(this.service.url).host;
    await context.exposeFunction("__tovra_test_prove", (address: string, challenge: string) =>
      this.service.prove(address === built ? real : address, challenge),
    );
    await context.route(`${built_service_url}/**`, async (route) => {
      if (hold) await hold(route);
      const url = route.request().url().replace(built_service_url, this.service.url);
      try {
        const response = await route.fetch({ url });
        await route.fulfill({ response });
      } catch {
        await route.abort().catch(() => undefined);
      }
    });
    return context;
  }

  /** Opens the main document in `context` with a fake host and optional local storage. */
  async open_main(
    context: BrowserContext,
    options: { answers?: Record<string, Answer>; storage?: Record<string, string> } = {},
  ): Promise<Page> {
    const page = await context.newPage();
    page.on("console", (m) => {
      if (m.type() === "error") console.log(`[page] ${m.text()}`);
    });
    await inject_host(page, options.answers);
    if (options.storage) {
      await page.addInitScript((entries) => {
        if (sessionStorage.getItem("tovra-test-seeded") !== null) return;
        sessionStorage.setItem("tovra-test-seeded", "1");
        for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
      }, options.storage);
    }
    await page.goto(`${this.pages.url}/index.html`);
    return page;
  }
}

/** Signs in through the sign-in page and waits for the signed-in screen. */
export async function sign_in(
  page: Page,
  account: { email: string; password: string },
  remember = false,
): Promise<void> {
  await page.getByLabel("Email").fill(account.email);
  await page.getByLabel("Password", { exact: true }).fill(account.password);
  if (remember) await page.getByRole("checkbox", { name: "Remember me" }).check();
  await page.getByRole("button", { name: "Sign In" }).click();
  await page.getByTestId("title-bar").waitFor();
}
