/// <reference types="node" />
// The cleaning page in Debian's chromium: scripted scan progress, deletion batches and the
// recorded saving in the local account service.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { calls_of, emit, set_answer, type Answer } from "./fake_host.ts";
import { Harness, screenshot_path, sign_in, type TestAccount } from "./harness.ts";

let harness: Harness;

beforeAll(async () => {
  harness = await Harness.start();
});

afterAll(async () => {
  await harness.stop();
});

const mib = 1024 ** 2;
const downloads = "C:\\Users\\bo\\Downloads";

interface File {
  path: string;
  name: string;
  size: number;
  modified: string;
  last_modified: number | null;
}

function file(name: string, size = mib): File {
  return {
    path: `${downloads}\\${name}`,
    name,
    size,
    modified: "2010-01-01",
    last_modified: 1_262_304_000,
  };
}

/** file-01.bin ... file-24.bin and file-07.bin.bak: 25 files of 1 MiB. */
const twenty_five = [
  ...Array.from({ length: 24 }, (_, i) => file(`file-${String(i + 1).padStart(2, "0")}.bin`)),
  file("file-07.bin.bak"),
];

function category(name: string, size_bytes: number, file_count: number, files: File[]) {
  return { name, size_bytes, size_gb: size_bytes / 1024 ** 3, file_count, files };
}

function result(categories: ReturnType<typeof category>[]) {
  const total = categories.reduce((s, c) => s + c.size_bytes, 0);
  return {
    total_files: categories.reduce((s, c) => s + c.file_count, 0),
    total_size_bytes: total,
    total_size_gb: total / 1024 ** 3,
    co2_grams: ((5.2 * total) / 1024 ** 3) * 1000,
    co2_kg: (5.2 * total) / 1024 ** 3,
    categories,
  };
}

// 1.5 GiB of temp files and 512 MiB of downloads: 2.0 GB, 1,234 items, and 0.181 + 0.060 kg
// shown as 0.2 and 0.1 kg but totalling 0.2 kg.
const two_categories = result([
  category("Temp Files", 1.5 * 1024 ** 3, 34, [
    {
      path: "C:\\Users\\bo\\AppData\\Local\\Temp\\big.tmp",
      name: "big.tmp",
      size: 1.5 * 1024 ** 3,
      modified: "2025-11-01",
      last_modified: 1_761_955_200,
    },
  ]),
  category("Downloads", 512 * mib, 1200, [file("setup.exe", 512 * mib)]),
]);

const downloads_only = result([category("Downloads", 25 * mib, 25, twenty_five)]);

async function open_cleaning(
  account: TestAccount,
  answers: Record<string, Answer>,
  clock = false,
  storage: Record<string, string> = {},
): Promise<Page> {
  const context = await harness.context();
  const page = await harness.open_main(context, {
    storage: { "tovra:onboarding_completed": "true", ...storage },
    answers: { stop_scan: { value: null }, ...answers },
  });
  await sign_in(page, account);
  if (clock) {
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1_000);
  }
  await page.getByRole("button", { name: "Cleaning", exact: true }).click();
  await page.getByTestId("cleaning-page").waitFor();
  return page;
}

/** Resolves after the page's pending renders: React schedules them as channel messages. */
function settle(page: Page): Promise<void> {
  return page.evaluate(async () => {
    for (let i = 0; i < 3; i++) {
      await new Promise<void>((ok) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          ok();
        };
        channel.port2.postMessage(0);
      });
    }
  });
}

/** Sends one "scan-progress" event and answers the shown percentage and status text. */
async function progress(page: Page, value: number, message: string): Promise<string[]> {
  await expect
    .poll(() =>
      page.evaluate(
        () =>
          globalThis.__TOVRA_TEST_HOST__?.listeners.filter((l) => l.event === "scan-progress")
            .length,
      ),
    )
    .toBe(1);
  await emit(page, "scan-progress", { progress: value, message, files_scanned: 0 });
  await settle(page);
  return [
    (await page.getByTestId("scan-percent").textContent()) ?? "",
    (await page.getByTestId("scan-status").textContent()) ?? "",
  ];
}

/** Waits until the account's savings are exactly one "clean" row of these grams and text. */
async function expect_one_clean_saving(
  account: TestAccount,
  grams: number,
  description: string,
): Promise<void> {
  await expect
    .poll(async () =>
      (await harness.service.rows("carbon_savings"))
        .filter((r) => r.user_id === account.id)
        .map((r) => ({
          source: r.source,
          grams: Number(r.co2_grams_saved),
          description: r.description,
        })),
    )
    .toEqual([{ source: "clean", grams: expect.closeTo(grams, 3) as number, description }]);
}

/** Every text the deleting dialog's counter shows, in order, from now on. */
async function watch_counter(page: Page): Promise<() => Promise<string[]>> {
  await page.evaluate(() => {
    const seen: string[] = [];
    (globalThis as unknown as { __counter: string[] }).__counter = seen;
    new MutationObserver(() => {
      const text = document.querySelector("[data-testid=deleting-counter]")?.textContent;
      if (text && seen.at(-1) !== text) seen.push(text);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  return () => page.evaluate(() => (globalThis as unknown as { __counter: string[] }).__counter);
}

describe("cleaning page", () => {
  it("never lets the progress go back, then shows the totals and the selection", async () => {
    const account = await harness.account("scan");
    const page = await open_cleaning(
      account,
      { quick_scan_files: { value: two_categories, delay_ms: 5_000 } },
      true,
    );
    try {
      await page.getByRole("button", { name: "Run quick scan" }).click();
      await page.getByTestId("scan-progress").waitFor();
      expect(await page.getByTestId("scan-status").textContent()).toBe("Preparing scan...");
      const seen = [
        await progress(page, 40, "Scanning Downloads..."),
        await progress(page, 35, ""),
        await progress(page, 60, "Scanning Temp Files... 200 files"),
      ];
      expect(seen).toEqual([
        ["40%", "Scanning Downloads..."],
        ["40%", "Scanning Downloads..."],
        ["60%", "Scanning Temp Files... 200 files"],
      ]);

      await page.clock.runFor(5_000);
      await page.getByTestId("scan-progress").waitFor({ state: "detached" });
      const total = (title: string) => page.getByTestId(`total-${title}`).textContent();
      expect(await total("Total Cleanable Space")).toBe("2.0 GB");
      expect(await total("Potential CO₂ Savings")).toBe("0.2 kg");
      expect(await total("Items Found")).toBe("1,234");
      const temp = page.getByTestId("category-temp-files");
      expect(await temp.innerText()).toContain("Temporary system and app files");
      expect(await temp.innerText()).toContain("1.5 GB");
      expect(await temp.innerText()).toContain("0.2 kg");
      expect(await page.getByTestId("category-downloads").innerText()).toContain("512 MB");

      await page.getByRole("checkbox", { name: "Select Downloads" }).click();
      expect(await page.getByTestId("selection-totals").textContent()).toBe(
        "0.5 GB • 0.1 kg CO₂ • 1,200 items",
      );
      await page.screenshot({ path: screenshot_path("cleaning-results.png"), fullPage: true });

      const stored = await page.evaluate(() => localStorage.getItem("lastScanData"));
      expect(JSON.parse(stored ?? "null")).toMatchObject({
        total_files: 1234,
        summary: { quick_wins: { total_size: 2 * 1024 ** 3, folder_count: 1 } },
      });
    } finally {
      await page.context().close();
    }
  });

  it("sends the selected categories in nine batches and records one clean saving", async () => {
    const account = await harness.account("batches");
    const page = await open_cleaning(account, {
      quick_scan_files: { value: downloads_only },
      move_to_recycle_bin: { value: [], delay_ms: 50 },
    });
    try {
      await page.getByRole("button", { name: "Run quick scan" }).click();
      await page.getByRole("checkbox", { name: "Select Downloads" }).click();
      await page.getByRole("button", { name: "Clean Selected" }).click();
      const confirm = page.getByRole("dialog", { name: "Move to Recycle Bin?" });
      expect(await confirm.innerText()).toContain(
        "25 files will be moved to the Recycle Bin. You can restore them later if needed.",
      );
      const counter = await watch_counter(page);
      await confirm.getByRole("button", { name: "Move to Bin" }).click();
      // The files go to the bin: the dialog says so, not that they are being deleted.
      expect(
        await page.getByRole("dialog", { name: "Moving files to the Recycle Bin" }).innerText(),
      ).toContain("Moving files to the Recycle Bin...");
      await expect
        .poll(() => page.getByTestId("clean-notice").textContent())
        .toBe("Files deleted successfully!");

      const sent = (await calls_of(page, ["move_to_recycle_bin"])).map(
        (c) => (JSON.parse(c.slice(c.indexOf("{"))) as { paths: string[] }).paths,
      );
      expect(sent.map((b) => b.length)).toEqual([3, 3, 3, 3, 3, 3, 3, 3, 1]);
      expect(sent.flat()).toEqual(twenty_five.map((f) => f.path));
      expect(await counter()).toEqual([
        "0 of 25",
        ...[3, 6, 9, 12, 15, 18, 21, 24, 25].map((n) => `${String(n)} of 25`),
      ]);
      // 25 files of 1 MiB, each older than the 10-year cap, at 0.459 kg/kWh:
      // 25 x (0.6/1024 x 10 x 0.459 + 0.12) / 1024 kg = 2.995 g.
      await expect_one_clean_saving(account, 2.9954, "Deleted 25 files (25.0 MB) | gi=0.459");
      // The list shows what is left to clean.
      const left = page.getByTestId("category-downloads");
      await expect
        .poll(() => left.innerText())
        .toMatch(/Items\s+0\s+Size\s+0 B\s+CO₂ Impact\s+0\.0 kg/);
      // Moved, not gone: the bin's category counts them, and the dashboard's summary follows.
      expect(await page.getByTestId("category-junk-(recycle-bin)").innerText()).toMatch(
        /Items\s+25\s+Size\s+25 MB/,
      );
      expect(await page.getByTestId("total-Items Found").textContent()).toBe("25");
      expect(await page.getByTestId("total-Total Cleanable Space").textContent()).toBe("0.0 GB");
      const stored = await page.evaluate(() => localStorage.getItem("lastScanData"));
      expect(JSON.parse(stored ?? "null")).toMatchObject({
        total_files: 25,
        summary: { quick_wins: { total_size: 25 * mib } },
      });
    } finally {
      await page.context().close();
    }
  });

  it("keeps a failing file listed and counts only the removed ones", async () => {
    const account = await harness.account("fails");
    const failing = `${downloads}\\file-07.bin`;
    const page = await open_cleaning(account, {
      quick_scan_files: { value: downloads_only },
      move_to_recycle_bin: { value: [] },
    });
    try {
      await page.getByRole("button", { name: "Run quick scan" }).click();
      await page.getByRole("button", { name: "View Files" }).click();
      await page.getByTestId("file-view").waitFor();
      await page.getByRole("button", { name: "Select All", exact: true }).click();
      expect(await page.getByTestId("files-selected").textContent()).toBe(
        "25 of 25 files selected",
      );
      // As the host does, only the batch holding the file names it.
      await page.evaluate((failing) => {
        const host = globalThis.__TOVRA_HOST__;
        if (!host) return;
        const invoke = host.invoke.bind(host);
        host.invoke = async (command, args) => {
          const answer = await invoke(command, args);
          if (command !== "move_to_recycle_bin") return answer;
          const paths = args.paths as string[];
          return paths.includes(failing) ? [`${failing}: Access is denied. (os error 5)`] : [];
        };
      }, failing);
      await page.getByRole("button", { name: "Clean Selected Files" }).click();
      await page
        .getByRole("dialog", { name: "Move to Recycle Bin?" })
        .getByRole("button", { name: "Move to Bin" })
        .click();
      await expect
        .poll(() => page.getByTestId("clean-notice").textContent())
        .toBe("24 files removed, 1 failed");
      expect(await page.getByTestId("file-row").allInnerTexts()).toHaveLength(1);
      expect(await page.getByTestId("file-row").innerText()).toContain("file-07.bin");
      expect(await page.getByTestId("files-selected").textContent()).toBe("1 of 1 file selected");
      expect(await calls_of(page, ["move_to_recycle_bin"])).toHaveLength(9);
      await expect_one_clean_saving(account, 2.8756, "Deleted 24 files (24.0 MB) | gi=0.459");
      await page.screenshot({ path: screenshot_path("cleaning-files.png"), fullPage: true });
      // Back on the list, the category counts only the file that stayed; the bin the 24 moved.
      await page.getByRole("button", { name: "Back to Categories" }).click();
      expect(await page.getByTestId("category-downloads").innerText()).toMatch(
        /Items\s+1\s+Size\s+1 MB/,
      );
      expect(await page.getByTestId("category-junk-(recycle-bin)").innerText()).toMatch(
        /Items\s+24\s+Size\s+24 MB/,
      );
      expect(await page.getByTestId("total-Items Found").textContent()).toBe("25");
      await page
        .getByTestId("category-downloads")
        .getByRole("button", { name: "View Files" })
        .click();
      expect(await page.getByTestId("file-row").allInnerTexts()).toHaveLength(1);
    } finally {
      await page.context().close();
    }
  });

  it("opens the file view from a scrolled list at its top, header clear of the rows", async () => {
    const account = await harness.account("scrolled");
    // Enough categories to scroll the list; the last one's files have five-character sizes.
    const many = result([
      ...["Desktop", "Documents", "Music", "Videos", "Temp Files", "System & AppData"].map((n) =>
        category(n, 3 * mib, 3, [file(`${n}.bin`, 3 * mib)]),
      ),
      category(
        "Downloads",
        25 * mib,
        25,
        twenty_five.map((f, i) => ({
          ...f,
          size: Math.round(694.67 * 1024) + i,
          modified: "2026-01-01",
        })),
      ),
    ]);
    const page = await open_cleaning(account, { quick_scan_files: { value: many } });
    try {
      await page.getByRole("button", { name: "Run quick scan" }).click();
      const last = page.getByTestId("category-downloads");
      await last.scrollIntoViewIfNeeded();
      const area = page.getByTestId("page-area");
      expect(await area.evaluate((e) => e.scrollTop)).toBeGreaterThan(0);
      await last.getByRole("button", { name: "View Files" }).click();
      await page.getByTestId("file-view").waitFor();
      await settle(page);
      await page.screenshot({ path: screenshot_path("cleaning-file-view-from-scrolled.png") });

      expect(await area.evaluate((e) => e.scrollTop)).toBe(0);
      const top = async (testid: string) => (await page.getByTestId(testid).boundingBox())?.y;
      const header = await page.getByTestId("file-view-header").boundingBox();
      const search = await page.getByPlaceholder("🔍 Search files...").boundingBox();
      expect(header).not.toBeNull();
      expect(search?.y ?? 0).toBeGreaterThanOrEqual((header?.y ?? 0) + (header?.height ?? 0));
      expect(await top("age-summary")).toBeGreaterThan(search?.y ?? Infinity);
      // Each size stays on one line.
      const lines = await page.getByTestId("file-row").evaluateAll((rows) =>
        rows.map((r) => {
          const range = document.createRange();
          range.selectNodeContents(r.querySelector("[data-testid=file-size]") ?? r);
          return [
            r.querySelector("[data-testid=file-size]")?.textContent,
            range.getClientRects().length,
          ];
        }),
      );
      expect(lines[0]).toEqual(["694.67 KB", 1]);
      expect(lines.every(([, n]) => n === 1)).toBe(true);

      // Scrolled down, the rows passing under the sticky header do not show through it.
      const clip = (await page.getByTestId("file-view-header").boundingBox()) ?? undefined;
      const before = await page.screenshot({ clip });
      await area.evaluate((e) => {
        e.scrollTop = e.scrollHeight;
      });
      await settle(page);
      expect(await area.evaluate((e) => e.scrollTop)).toBeGreaterThan(50);
      await page.screenshot({ path: screenshot_path("cleaning-file-view-scrolled.png") });
      expect((await page.screenshot({ clip })).equals(before)).toBe(true);
    } finally {
      await page.context().close();
    }
  });

  it("keeps its results over a tab switch, and the dashboard shows the same CO2", async () => {
    const account = await harness.account("kept");
    const page = await open_cleaning(
      account,
      { quick_scan_files: { value: two_categories, delay_ms: 2_500 } },
      false,
      // 330 x 0.15 g/kWh, on both pages.
      {
        "tovra:onboarding_data": JSON.stringify({
          location: { country: "Germany" },
          energy: { provider: "Naturstrom" },
        }),
      },
    );
    const tab = async (name: string) => {
      await page.getByRole("button", { name, exact: true }).click();
    };
    try {
      await page.getByRole("button", { name: "Run quick scan" }).click();
      await page.getByTestId("scan-progress").waitFor();
      await progress(page, 40, "Scanning Downloads...");
      // The scan goes on in the host while another tab is open.
      await tab("Dashboard");
      await page.getByTestId("dashboard").waitFor();
      await tab("Cleaning");
      expect(await page.getByTestId("scan-percent").textContent()).toBe("40%");
      await page.getByTestId("category-temp-files").waitFor();
      const co2 = await page.getByTestId("total-Potential CO₂ Savings").textContent();
      expect(co2).toBe("0.2 kg");

      await tab("Dashboard");
      const card = page
        .getByTestId("dashboard")
        .getByText("Potential CO₂ Savings")
        .locator("../..");
      await expect.poll(() => card.innerText()).toContain(co2 ?? "");
      expect(await card.innerText()).not.toContain("10.4 kg");

      await tab("Cleaning");
      await page.getByTestId("category-temp-files").waitFor();
      expect(await page.getByTestId("total-Items Found").textContent()).toBe("1,234");
      expect(await page.getByTestId("total-Potential CO₂ Savings").textContent()).toBe(co2);
      expect(await calls_of(page, ["quick_scan_files"])).toHaveLength(1);
    } finally {
      await page.context().close();
    }
  });

  it("moves nothing under the pointer on selecting, and starts each category's search afresh", async () => {
    const account = await harness.account("steady");
    const page = await open_cleaning(account, { quick_scan_files: { value: two_categories } });
    try {
      // The smallest window, where the selection's line is longest for its room.
      await page.setViewportSize({ width: 800, height: 550 });
      await page.getByRole("button", { name: "Run quick scan" }).click();
      await page.screenshot({ path: screenshot_path("cleaning-unselected.png") });
      const view = page
        .getByTestId("category-downloads")
        .getByRole("button", { name: "View Files" });
      await view.scrollIntoViewIfNeeded();
      const before = await view.boundingBox();
      // Clicked where it is, without scrolling the list as a pointer click would not.
      await page.getByTestId("category-temp-files").dispatchEvent("click");
      await settle(page);
      expect(await page.getByTestId("selection-totals").isVisible()).toBe(true);
      expect(await view.boundingBox()).toEqual(before);
      await page.screenshot({ path: screenshot_path("cleaning-selected.png") });

      // A click aimed at "View Files" before the selection lands on it after.
      if (before === null) throw new Error("no View Files button");
      await page.mouse.click(before.x + before.width / 2, before.y + before.height / 2);
      await page.getByTestId("file-view").waitFor();
      expect(await page.locator("h1").first().textContent()).toBe("Downloads");
      expect(await page.getByRole("checkbox", { name: "Select Downloads" }).count()).toBe(0);

      const search = page.getByPlaceholder("🔍 Search files...");
      await search.fill("report");
      expect(await page.getByTestId("file-row").count()).toBe(0);
      expect(await page.getByTestId("no-files").textContent()).toBe('No files match "report".');
      await page.getByRole("button", { name: "Back to Categories" }).click();
      await page
        .getByTestId("category-temp-files")
        .getByRole("button", { name: "View Files" })
        .click();
      expect(await search.inputValue()).toBe("");
      expect(await page.getByTestId("file-row").count()).toBe(1);
      expect(await page.getByTestId("no-files").count()).toBe(0);
    } finally {
      await page.context().close();
    }
  });

  it("keeps Size, Last modified and Open in view at the smallest window", async () => {
    const account = await harness.account("narrow");
    const page = await open_cleaning(account, { quick_scan_files: { value: downloads_only } });
    try {
      await page.setViewportSize({ width: 800, height: 550 });
      await page.getByRole("button", { name: "Run quick scan" }).click();
      await page.getByRole("button", { name: "View Files" }).click();
      await page.getByTestId("file-view").waitFor();
      await settle(page);
      await page.screenshot({ path: screenshot_path("cleaning-file-view-800.png") });
      const box = await page
        .getByTestId("file-row")
        .first()
        .evaluate((row) => {
          const table = row.closest("table")?.parentElement;
          const right = (table?.getBoundingClientRect().left ?? 0) + (table?.clientWidth ?? 0);
          const open = row.querySelector("button[title='Open file location']");
          return {
            right,
            open: open?.getBoundingClientRect().right ?? Infinity,
            scrolls: (table?.scrollWidth ?? 0) > (table?.clientWidth ?? 0),
          };
        });
      expect(box.scrolls).toBe(false);
      expect(box.open).toBeLessThanOrEqual(box.right);
      for (const header of ["Size", "Last modified"]) {
        const cell = page.getByRole("columnheader", { name: header });
        const r = await cell.boundingBox();
        expect(r === null ? Infinity : r.x + r.width, header).toBeLessThanOrEqual(box.right + 1);
      }
    } finally {
      await page.context().close();
    }
  });

  it("shows 'Scan stopped' and never the previous scan's list", async () => {
    const account = await harness.account("stop");
    const page = await open_cleaning(
      account,
      { quick_scan_files: { value: two_categories } },
      true,
    );
    try {
      await page.getByRole("button", { name: "Run quick scan" }).click();
      await page.getByTestId("category-temp-files").waitFor();

      const partial = result([category("Desktop", 2 * mib, 1, [file("notes.txt", 2 * mib)])]);
      await set_answer(page, "quick_scan_files", { value: partial, delay_ms: 10_000 });
      await page.getByRole("button", { name: "Quick Scan", exact: true }).click();
      await page.getByTestId("scan-progress").waitFor();
      expect(await page.getByTestId("scan-status").textContent()).toBe("Preparing scan...");
      await progress(page, 30, "Scanning Desktop...");
      await page.getByRole("button", { name: "Stop Scan" }).click();
      await expect.poll(() => page.getByTestId("scan-status").textContent()).toBe("Scan stopped");
      expect(await calls_of(page, ["stop_scan"])).toEqual(["stop_scan"]);

      await page.clock.runFor(1_500);
      await page.getByTestId("scan-progress").waitFor({ state: "detached" });
      expect(await page.getByText("Scan stopped, showing partial results.").count()).toBe(1);
      expect(await page.locator("[data-testid^=category-]").count()).toBe(0);
      expect(await page.getByTestId("total-Items Found").textContent()).toBe("0");
      expect(await page.getByRole("button", { name: "Clean Selected" }).count()).toBe(0);

      // The host's partial answer fills the list; the notice stays.
      await page.clock.runFor(10_000);
      await page.getByTestId("category-desktop").waitFor();
      expect(await page.locator("[data-testid^=category-]").count()).toBe(1);
      expect(await page.getByText("Scan stopped, showing partial results.").count()).toBe(1);
    } finally {
      await page.context().close();
    }
  });

  it.each([
    {
      value: "true",
      scans: ["get_default_scan_path", 'scan_files {"path":"/home/bo"}'],
      left: null,
    },
    { value: "yes", scans: [], left: "yes" },
  ])("starts a full scan on opening when asked with $value", async ({ value, scans, left }) => {
    const account = await harness.account("trigger");
    const page = await open_cleaning(
      account,
      { get_default_scan_path: { value: "/home/bo" }, scan_files: { value: two_categories } },
      false,
      { "tovra:triggerFullScan": value },
    );
    try {
      if (scans.length > 0) await page.getByTestId("category-temp-files").waitFor();
      else await page.getByRole("button", { name: "Run full scan" }).waitFor();
      expect(
        await calls_of(page, ["get_default_scan_path", "scan_files", "quick_scan_files"]),
      ).toEqual(scans);
      expect(await page.evaluate(() => localStorage.getItem("tovra:triggerFullScan"))).toBe(left);
    } finally {
      await page.context().close();
    }
  });
});
