/// <reference types="node" />
// The sign-in page against the local account service, in Debian's chromium.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { calls_of } from "./fake_host.ts";
import { Harness, screenshot_path, sign_in } from "./harness.ts";

let harness: Harness;

beforeAll(async () => {
  harness = await Harness.start();
});

afterAll(async () => {
  await harness.stop();
});

const sizing = [
  "plugin:window|set_size",
  "plugin:window|set_min_size",
  "plugin:window|center",
  "is_autostart",
  "show_window",
];

const signed_out_sizing = [
  'plugin:window|set_size {"width":400,"height":600}',
  'plugin:window|set_min_size {"width":400,"height":600}',
  "plugin:window|center",
  "is_autostart",
  "show_window",
];

const signed_in_sizing = [
  'plugin:window|set_size {"width":1050,"height":700}',
  'plugin:window|set_min_size {"width":800,"height":550}',
  "plugin:window|center",
  "is_autostart",
  "show_window",
];

describe("sign-in page", () => {
  it("shows the service's refusal and the account-creation offer for a wrong password", async () => {
    const ann = await harness.account("ann");
    const context = await harness.context();
    try {
      const page = await harness.open_main(context);
      await page.getByTestId("sign-in").waitFor();
      await page.screenshot({ path: screenshot_path("sign-in-page.png") });
      await page.getByLabel("Email").fill(ann.email);
      await page.getByLabel("Password", { exact: true }).fill("not the password");
      await page.getByLabel("Password", { exact: true }).press("Enter");
      await expect
        .poll(() => page.getByRole("alert").textContent())
        .toBe("Invalid login credentials.");
      // The refusal does not tell a wrong password from a missing account, nor does the page.
      expect(await page.getByText(/No account found/).count()).toBe(0);
      expect(
        await page.getByText("No account yet? Would you like to create one?").isVisible(),
      ).toBe(true);
      // Creating the account again is told the address is taken: no loop back to sign-in.
      await page.getByRole("button", { name: "Create Account" }).click();
      await expect
        .poll(() => page.getByRole("alert").textContent())
        .toBe("User already registered");
      expect(await page.getByRole("status").count()).toBe(0);
      // Only the signed-out sizing ran: the refusal did not sign anyone in.
      expect(await calls_of(page, sizing)).toEqual(signed_out_sizing);
    } finally {
      await context.close();
    }
  });

  it("signs up, stays signed out, and after confirming signs in and sizes the window", async () => {
    const email = `new-${Date.now()}@example.test`;
    const context = await harness.context();
    try {
      const page = await harness.open_main(context);
      await page.getByLabel("Email").fill(email);
      await page.getByLabel("Password", { exact: true }).fill("a long passphrase 7");
      await page.getByRole("button", { name: "Sign In" }).click();
      await page.getByRole("button", { name: "Create Account" }).click();
      await page.getByText("Account created! Check your email to verify, then log in.").waitFor();
      expect(await page.getByRole("button", { name: "Create Account" }).count()).toBe(0);
      // Still the sign-in page, fields kept, and no signed-in sizing.
      expect(await page.getByTestId("sign-in").isVisible()).toBe(true);
      expect(await page.getByLabel("Email").inputValue()).toBe(email);
      expect(await calls_of(page, sizing)).toEqual(signed_out_sizing);

      await harness.confirm(email);
      await page.getByRole("button", { name: "Sign In" }).click();
      await page.getByTestId("title-bar").waitFor();
      await expect
        .poll(() => calls_of(page, sizing))
        .toEqual([...signed_out_sizing, ...signed_in_sizing]);
    } finally {
      await context.close();
    }
  });

  it("fits the 400 x 600 window in every state, the sign-up notice readable", async () => {
    const ann = await harness.account("fits");
    const email = `fits-${Date.now()}@example.test`;
    const context = await harness.context();
    try {
      const page = await harness.open_main(context);
      await page.setViewportSize({ width: 400, height: 600 });
      await page.getByTestId("sign-in").waitFor();
      // How far the sign-in card runs past the window: the scroll area's hidden height.
      const overflow = () =>
        page
          .getByTestId("sign-in")
          .evaluate((root) =>
            Math.max(
              ...[root, ...root.querySelectorAll("div")].map(
                (e) => e.scrollHeight - e.clientHeight,
              ),
            ),
          );
      expect(await overflow(), "empty form").toBe(0);

      await page.getByLabel("Email").fill(ann.email);
      await page.getByLabel("Password", { exact: true }).fill("not the password");
      await page.getByRole("button", { name: "Sign In" }).click();
      await page.getByRole("button", { name: "Create Account" }).waitFor();
      await page.screenshot({ path: screenshot_path("sign-in-refused-400x600.png") });
      expect(await overflow(), "refusal and offer").toBe(0);

      await page.getByLabel("Email").fill(email);
      await page.getByLabel("Password", { exact: true }).fill("a long passphrase 7");
      await page.getByRole("button", { name: "Sign In" }).click();
      await page.getByRole("button", { name: "Create Account" }).click();
      const notice = page.getByRole("status");
      await notice.waitFor();
      await page.screenshot({ path: screenshot_path("sign-in-signed-up-400x600.png") });
      expect(await overflow(), "sign-up notice").toBe(0);

      // The notice's text against what is drawn behind it, as the eye sees it: WCAG contrast
      // of at least 4.5 between the text colour and the box's painted colour.
      const shot = (await notice.screenshot()).toString("base64");
      const contrast = await notice.evaluate(async (box, png) => {
        const image = new Image();
        image.src = `data:image/png;base64,${png}`;
        await image.decode();
        const canvas = document.createElement("canvas");
        canvas.width = image.width;
        canvas.height = image.height;
        const g = canvas.getContext("2d");
        if (g === null) return 0;
        g.drawImage(image, 0, 0);
        // A corner of the box, inside its border and clear of the text.
        const drawn = [...g.getImageData(4, 4, 1, 1).data];
        const text = (getComputedStyle(box).color.match(/[\d.]+/g) ?? []).map(Number);
        const lum = (c: number[]) => {
          const [x, y, z] = c.map((v) => {
            const s = v / 255;
            return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
          });
          return 0.2126 * x + 0.7152 * y + 0.0722 * z;
        };
        const a = lum(drawn.slice(0, 3));
        const t = lum(text.slice(0, 3));
        return (Math.max(a, t) + 0.05) / (Math.min(a, t) + 0.05);
      }, shot);
      expect(contrast).toBeGreaterThanOrEqual(4.5);
    } finally {
      await context.close();
    }
  });

  it("does not show the window after signing in when the program was started hidden", async () => {
    const bob = await harness.account("bob");
    const context = await harness.context();
    try {
      const page = await harness.open_main(context, { answers: { is_autostart: { value: true } } });
      await sign_in(page, bob);
      await expect
        .poll(async () => (await calls_of(page, sizing)).filter((c) => c === "is_autostart"))
        .toHaveLength(2);
      expect(await calls_of(page, ["show_window"])).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it("remembers the e-mail only with the box ticked, never the password", async () => {
    const cy = await harness.account("cy");
    const context = await harness.context();
    try {
      const page = await harness.open_main(context, {
        storage: { "tovra-password": "left by an old version" },
      });
      await page.getByTestId("sign-in").waitFor();
      expect(await page.evaluate(() => localStorage.getItem("tovra-password"))).toBeNull();

      await sign_in(page, cy, true);
      const stored = () =>
        page.evaluate(() => [
          localStorage.getItem("tovra-remember-me"),
          localStorage.getItem("tovra-email"),
        ]);
      expect(await stored()).toEqual(["true", cy.email]);
      const kept = await page.evaluate(() =>
        Object.keys(localStorage)
          .map((k) => localStorage.getItem(k))
          .join("\n"),
      );
      expect(kept).not.toContain(cy.password);

      // A session that ended without a log-out: the page opens with the address and the box.
      await page.evaluate(() => {
        for (const key of Object.keys(localStorage)) {
          if (key.startsWith("sb-")) localStorage.removeItem(key);
        }
      });
      await page.reload();
      await page.getByTestId("sign-in").waitFor();
      expect(await page.getByLabel("Email").inputValue()).toBe(cy.email);
      expect(await page.getByRole("checkbox", { name: "Remember me" }).isChecked()).toBe(true);

      // Signing in with the box cleared forgets the address.
      await page.getByRole("checkbox", { name: "Remember me" }).uncheck();
      await page.getByLabel("Password", { exact: true }).fill(cy.password);
      await page.getByRole("button", { name: "Sign In" }).click();
      await page.getByTestId("title-bar").waitFor();
      expect(await stored()).toEqual([null, null]);
    } finally {
      await context.close();
    }
  });

  it("asks for both fields before sending anything", async () => {
    const requests: string[] = [];
    const context = await harness.context((route) => {
      requests.push(new URL(route.request().url()).pathname);
      return Promise.resolve();
    });
    try {
      const page = await harness.open_main(context);
      await page.getByLabel("Email").fill("someone@example.test");
      await page.getByRole("button", { name: "Sign In" }).click();
      expect(await page.getByRole("alert").textContent()).toBe(
        "Please enter both email and password",
      );
      await page.getByLabel("Email").fill("");
      await page.getByLabel("Password", { exact: true }).fill("secret");
      await page.getByLabel("Password", { exact: true }).press("Enter");
      expect(await page.getByRole("alert").textContent()).toBe(
        "Please enter both email and password",
      );
      expect(requests.filter((p) => p.startsWith("/auth/"))).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it("sends nothing to a program on the service's port that cannot prove it is the user's service", async () => {
    const ann = await harness.account("squatted");
    const requests: string[] = [];
    const context = await harness.context((route) => {
      requests.push(new URL(route.request().url()).pathname);
      return Promise.resolve();
    });
    try {
      // The host knows another proof than the one the program on the port gives.
      const page = await harness.open_main(context, {
        answers: { prove_account_service: { value: "f".repeat(64) } },
      });
      await page.getByLabel("Email").fill(ann.email);
      await page.getByLabel("Password", { exact: true }).fill(ann.password);
      await page.getByLabel("Password", { exact: true }).press("Enter");
      const port = new URL(harness.built_service_url).port;
      await expect
        .poll(() => page.getByRole("alert").textContent())
        .toBe(
          `Nothing was sent to the account service: port ${port} on this computer is held by another program. Close that program, or restart Tovra.`,
        );
      await page.screenshot({ path: screenshot_path("sign-in-port-held.png") });
      expect(requests.filter((p) => p !== "/auth/v1/health")).toEqual([]);
      expect(await calls_of(page, ["prove_account_service"])).toHaveLength(1);
    } finally {
      await context.close();
    }
  });
});
