import { describe, expect, it } from "vitest";
import {
  batches,
  build_categories,
  chosen_folder,
  clean_saving,
  delete_files,
  default_column_widths,
  deletion_notice,
  empty_table_text,
  file_age_bucket,
  fit_column_widths,
  format_bytes,
  format_modified_date,
  has_failed,
  in_size_range,
  is_recycle_bin_path,
  parent_folder,
  parse_size_text,
  priced,
  read_column_widths,
  scan_summary,
  tips_for_category,
  selection_line,
  to_cleaning_file,
  totals,
  visible_files,
  with_binned,
  without_removed,
  type CleaningFile,
  type FileViewOptions,
} from "./cleaning_model";
import { commands_over } from "../../shell/host_commands";

const mib = 1024 ** 2;
const gib = 1024 ** 3;

function file(path: string, size = 1000, date = "2020-01-01"): CleaningFile {
  const name = path.split(/[\\/]/).pop() ?? path;
  return { ...to_cleaning_file({ path, name, size, modified: date }), date };
}

describe("format_bytes and parse_size_text", () => {
  it.each([
    [0, "0 B"],
    [1, "1 B"],
    [1024, "1 KB"],
    [1536, "1.5 KB"],
    [1_048_575, "1024 KB"],
    [1_234_567, "1.18 MB"],
    [512 * mib, "512 MB"],
    [1.5 * gib, "1.5 GB"],
    [2 * 1024 ** 4, "2 TB"],
  ])("%d bytes show %s", (bytes, text) => {
    expect(format_bytes(bytes)).toBe(text);
  });

  it.each([
    ["1.18 MB", 1.18 * mib],
    ["12 kb", 12 * 1024],
    ["size 3GB left", 3 * gib],
    ["nothing", 0],
  ])("%s reads back as %d bytes", (text, bytes) => {
    expect(parse_size_text(text)).toBe(bytes);
  });
});

describe("format_modified_date", () => {
  it.each([[0], [-1], [null], [undefined], [Number.NaN], [1e20]])("%s gives Unknown", (s) => {
    expect(format_modified_date(s)).toBe("Unknown");
  });

  it("gives a date with the year for a real time", () => {
    expect(format_modified_date(1_700_000_000)).toMatch(/2023/);
  });
});

describe("rows from the scan", () => {
  it("keeps exact bytes, fills missing fields and builds descriptions and CO2", () => {
    const rows = build_categories(
      {
        total_files: 3,
        total_size_bytes: 0,
        co2_kg: 0,
        categories: [
          {
            name: "Temp Files",
            file_count: 2,
            size_bytes: gib,
            size_gb: 1,
            files: [{ path: "C:\\t\\a.tmp", name: "a.tmp", size: 1_234_567 }, {}],
          },
          { name: "Screen  Shots", file_count: 4, size_bytes: 0, size_gb: 0, files: [] },
        ],
      },
      0.386,
    );
    expect(rows.map((r) => [r.id, r.description, r.co2Impact, r.size])).toEqual([
      ["temp-files", "Temporary system and app files", "0.1 kg", "1 GB"],
      ["screen-shots", "4 files found", "0.0 kg", "0 B"],
    ]);
    expect(rows[0]?.files).toEqual([
      {
        name: "a.tmp",
        path: "C:\\t\\a.tmp",
        size_bytes: 1_234_567,
        size: "1.18 MB",
        date: "Unknown",
        lastModified: null,
        selected: false,
      },
      {
        name: "Unknown",
        path: "",
        size_bytes: 0,
        size: "0 B",
        date: "Unknown",
        lastModified: null,
        selected: false,
      },
    ]);
  });

  it("sums the totals over categories", () => {
    const rows = build_categories(
      {
        total_files: 0,
        total_size_bytes: 0,
        co2_kg: 0,
        categories: [
          { name: "Downloads", file_count: 1200, size_bytes: 512 * mib, size_gb: 0.5, files: [] },
          { name: "Desktop", file_count: 3, size_bytes: 1.5 * gib, size_gb: 1.5, files: [] },
        ],
      },
      0.386,
    );
    const t = totals(rows);
    expect(t.gb).toBe(2);
    expect(t.items).toBe(1203);
    // 2 GB at 0.386 kg/kWh over 3 years, from the exact category figures.
    expect(t.kg).toBeCloseTo(2 * ((0.6 / 1024) * 3 * 0.386 + 0.12), 10);
  });

  it("adds the exact CO2 of the categories and rounds only the sum", () => {
    // 1.29 GB in three categories that each show 0.0 or 0.1 kg: about 0.16 kg in all.
    const rows = build_categories(
      {
        total_files: 3,
        total_size_bytes: 0,
        co2_kg: 0,
        categories: [0.3, 0.4, 0.59].map((gb, i) => ({
          name: `C${String(i)}`,
          file_count: 1,
          size_bytes: gb * gib,
          size_gb: gb,
          files: [],
        })),
      },
      0.386,
    );
    expect(rows.map((r) => r.co2Impact)).toEqual(["0.0 kg", "0.0 kg", "0.1 kg"]);
    expect(totals(rows).kg.toFixed(1)).toBe("0.2");
    expect(selection_line(totals(rows))).toBe("1.3 GB • 0.2 kg CO₂ • 3 items");
  });
});

describe("categories after a removal", () => {
  const files = [
    { path: "C:\\d\\a.bin", name: "a.bin", size: 300 * mib },
    { path: "C:\\d\\b.bin", name: "b.bin", size: 200 * mib },
  ];
  const [downloads, desktop] = build_categories(
    {
      total_files: 0,
      total_size_bytes: 0,
      co2_kg: 0,
      categories: [
        { name: "Downloads", file_count: 2, size_bytes: 500 * mib, size_gb: 500 / 1024, files },
        { name: "Misc", file_count: 40, size_bytes: gib, size_gb: 1, files: [] },
      ],
    },
    0.386,
  );
  const list = [downloads, desktop].filter((c) => c !== undefined);
  const scanned = downloads?.files ?? [];

  it("take the removed files out of their category's items, size and CO2", () => {
    const [after_a, misc] = without_removed(list, scanned.slice(0, 1), 0.386);
    expect(after_a).toMatchObject({ items: 1, size: "200 MB", size_bytes: 200 * mib });
    expect(after_a?.files.map((f) => f.name)).toEqual(["b.bin"]);
    expect(after_a?.co2_kg).toBeCloseTo(((0.6 / 1024) * 3 * 0.386 + 0.12) * (200 / 1024), 12);
    expect(misc).toBe(list[1]);
    expect(totals(without_removed(list, scanned, 0.386)).items).toBe(40);
  });

  it("keep an emptied category at 0, and a category described by its count follows it", () => {
    const [emptied] = without_removed(list, scanned, 0.386);
    expect(emptied).toMatchObject({ items: 0, size: "0 B", co2Impact: "0.0 kg", files: [] });
    const counted = build_categories(
      {
        total_files: 0,
        total_size_bytes: 0,
        co2_kg: 0,
        categories: [
          { name: "Misc", file_count: 2, size_bytes: 500 * mib, size_gb: 500 / 1024, files },
        ],
      },
      0.386,
    );
    const removed = counted[0]?.files.slice(1) ?? [];
    expect(without_removed(counted, removed, 0.386)[0]?.description).toBe("1 file found");
  });
});

describe("files moved to the bin and the stored summary", () => {
  const scanned = build_categories(
    {
      total_files: 0,
      total_size_bytes: 0,
      co2_kg: 0,
      categories: [
        {
          name: "Downloads",
          file_count: 3,
          size_bytes: 600 * mib,
          size_gb: 600 / 1024,
          files: ["a", "b", "c"].map((n) => ({ path: `C:\\d\\${n}`, name: n, size: 200 * mib })),
        },
        { name: "Junk (Recycle Bin)", file_count: 2, size_bytes: 2 * mib, size_gb: 2 / 1024 },
      ],
    },
    0.386,
  );
  const moved = scanned[0]?.files ?? [];

  it("counts moved files and their size in the bin's category, unlisted", () => {
    const after = with_binned(without_removed(scanned, moved, 0.386), moved, 0.386);
    expect(after.map((c) => [c.category, c.items, c.size])).toEqual([
      ["Downloads", 0, "0 B"],
      ["Junk (Recycle Bin)", 5, "602 MB"],
    ]);
    expect(after[1]?.files).toEqual([]);
    expect(after[1]?.co2_kg).toBeCloseTo(((0.6 / 1024) * 3 * 0.386 + 0.12) * (602 / 1024), 12);
    // Moved, not gone: what is left to clean is as large as before.
    expect(totals(after).items).toBe(totals(scanned).items);
  });

  it("adds the bin's category when the scan found the bin empty", () => {
    const [downloads] = scanned;
    const after = with_binned(downloads ? [downloads] : [], moved.slice(0, 1), 0.386);
    expect(after.map((c) => [c.id, c.description, c.items, c.size])).toEqual([
      ["downloads", "Files in your Downloads folder", 3, "600 MB"],
      ["junk-(recycle-bin)", "Files in your Recycle Bin", 1, "200 MB"],
    ]);
    expect(with_binned(scanned, [], 0.386)).toEqual(scanned);
  });

  it("stores the page's own totals, not the host's 5.2 kg per GB", () => {
    const summary = scan_summary(scanned);
    expect(summary.total_files).toBe(5);
    expect(summary.summary.quick_wins).toEqual({
      total_size: 602 * mib,
      total_co2: totals(scanned).kg,
      folder_count: 1,
    });
    expect(summary.summary.quick_wins.total_co2).toBeCloseTo(0.0709, 4);
  });

  it("reprices kept categories at a new intensity and keeps unchanged ones as they are", () => {
    const again = priced(scanned, 0.386);
    expect(again[0]).toBe(scanned[0]);
    const cleaner = priced(scanned, 0.0495);
    expect(cleaner[0]?.co2_kg).toBeCloseTo(((0.6 / 1024) * 3 * 0.0495 + 0.12) * (600 / 1024), 12);
  });
});

describe("size filters on exact bytes", () => {
  it.each([
    [mib - 1, "small", true],
    [mib - 1, "medium", false],
    [mib, "medium", true],
    // 10 MB minus one byte shows "10 MB" but is still below 10 MB
    [10 * mib - 1, "medium", true],
    [10 * mib - 1, "medium-large", false],
    [100 * mib, "large", true],
    [100 * mib - 1, "large", false],
  ] as const)("%d bytes in %s: %s", (bytes, filter, kept) => {
    expect(format_bytes(10 * mib - 1)).toBe("10 MB");
    expect(in_size_range(bytes, filter)).toBe(kept);
  });
});

describe("file view rows", () => {
  const now = Date.parse("2026-06-01T12:00:00Z");
  const base: FileViewOptions = { search: "", size: "all", age: "all", sort: "name", dir: "asc" };

  it("sorts by exact size and filters by search and age", () => {
    const files = [
      file("C:\\d\\b.txt", 1_234_567, "2026-05-30"),
      file("C:\\d\\a.txt", 1_180_000, "2024-01-01"),
      file("C:\\x\\c.log", 10, "Unknown"),
    ];
    expect(
      visible_files(files, { ...base, sort: "size", dir: "desc" }, now).map((f) => f.name),
    ).toEqual(["b.txt", "a.txt", "c.log"]);
    expect(visible_files(files, { ...base, search: "X\\" }, now).map((f) => f.name)).toEqual([
      "c.log",
    ]);
    expect(visible_files(files, { ...base, age: "1-year-plus" }, now).map((f) => f.name)).toEqual([
      "a.txt",
      "c.log",
    ]);
    expect(visible_files(files, { ...base, sort: "date" }, now).map((f) => f.name)).toEqual([
      "c.log",
      "a.txt",
      "b.txt",
    ]);
  });

  it.each([
    ["2026-06-01", "last-month"],
    ["2026-05-02", "last-month"],
    ["2026-05-01", "1-3-months"],
    ["2026-03-03", "1-3-months"],
    ["2026-03-02", "3-12-months"],
    ["2025-06-01", "3-12-months"],
    ["2025-05-31", "1-year-plus"],
    ["Unknown", "1-year-plus"],
    ["2027-01-01", "last-month"],
  ])("modified %s is in %s", (date, bucket) => {
    expect(file_age_bucket({ date }, now)).toBe(bucket);
  });

  it.each([
    ["C:\\Users\\me\\a.txt", "C:\\Users\\me"],
    ["/home/me/a.txt", "/home/me"],
    ["/a.txt", "/a.txt"],
    ["a.txt", "a.txt"],
  ])("parent folder of %s is %s", (path, folder) => {
    expect(parent_folder(path)).toBe(folder);
  });

  it("gives the bin its own tips and others the defaults", () => {
    expect(tips_for_category("Junk (Recycle Bin)")[0]).toMatch(/^Files in the Recycle Bin/);
    expect(tips_for_category("DOWNLOADS")).toHaveLength(8);
    expect(tips_for_category("constructor")[0]).toMatch(/^Select files by age/);
  });
});

describe("stored column widths", () => {
  it.each([
    [null, {}],
    ["not json", {}],
    ["[1,2]", {}],
    ['{"name": 50, "folder": 300}', { folder: 300 }],
    ['{"size": "90", "lastModified": 95, "checkbox": 1e400}', { lastModified: 95 }],
    ['{"action": 80, "checkbox": 40}', { action: 80 }],
  ])("%s", (stored, changed) => {
    expect(read_column_widths(stored)).toEqual({
      checkbox: 40,
      name: 260,
      folder: 160,
      size: 80,
      lastModified: 120,
      action: 50,
      ...changed,
    });
  });
});

describe("batches", () => {
  it.each([
    [25, 9, 3],
    [101, 10, 11],
    [7, 7, 1],
    [10, 10, 1],
    [1, 1, 1],
  ])("%d paths go in %d calls of at most %d", (n, calls, size) => {
    const b = batches(Array.from({ length: n }, (_, i) => i));
    expect(b).toHaveLength(calls);
    expect(b[0]).toHaveLength(size);
    expect(b.flat()).toEqual(Array.from({ length: n }, (_, i) => i));
  });
});

describe("failures and the recycle bin", () => {
  it.each([
    ["C:\\a.txt", ["C:\\a.txt: Access is denied."], true],
    ["C:\\a.txt", ["C:\\a.txt.bak: Access is denied."], false],
    ["C:\\a.txt", ["C:\\a.txtx: gone"], false],
    ["C:\\a.txt", ["other C:\\a.txt: no"], false],
    ["C:\\a.txt", [], false],
  ])("%s failed by %j: %s", (path, failures, failed) => {
    expect(has_failed(path, failures)).toBe(failed);
  });

  it.each([
    ["C:\\$Recycle.Bin\\S-1-5\\$R1.txt", true],
    ["C:\\$RECYCLE.BIN\\S-1-5\\$R1.txt", true],
    ["/home/me/.local/share/Trash/files/a.txt", true],
    ["C:\\Users\\me\\Downloads\\a.txt", false],
    ["/home/me/Trash/a.txt", false],
    ["C:\\stuff$Recycle.Bin.txt", false],
  ])("%s is in the bin: %s", (path, bin) => {
    expect(is_recycle_bin_path(path)).toBe(bin);
  });
});

describe("delete_files", () => {
  type Call = { command: string; args: Record<string, unknown> };
  function host(answer: (c: Call) => unknown) {
    const calls: Call[] = [];
    const call = (command: string, args: Record<string, unknown>) => {
      calls.push({ command, args });
      try {
        return Promise.resolve(answer({ command, args }));
      } catch (e) {
        return Promise.reject(e as Error);
      }
    };
    return { calls, call: commands_over((command, args) => call(command, args ?? {})) };
  }

  it("sends 25 files in nine batches and counts 3, 6, ..., 25", async () => {
    const files = Array.from({ length: 25 }, (_, i) => file(`C:\\d\\f${String(i)}.txt`));
    const h = host(() => []);
    const counter: string[] = [];
    const out = await delete_files(files, h.call, (c, t) =>
      counter.push(`${String(c)} of ${String(t)}`),
    );
    expect(h.calls.map((c) => (c.args.paths as string[]).length)).toEqual([
      3, 3, 3, 3, 3, 3, 3, 3, 1,
    ]);
    expect(new Set(h.calls.map((c) => c.command))).toEqual(new Set(["move_to_recycle_bin"]));
    expect(counter).toEqual([3, 6, 9, 12, 15, 18, 21, 24, 25].map((n) => `${String(n)} of 25`));
    expect(out.removed).toHaveLength(25);
  });

  it("keeps exactly the failed file, not one whose path merely begins like it", async () => {
    const files = [file("C:\\a.txt"), file("C:\\a.txt.bak"), file("C:\\b.txt")];
    const h = host(() => ["C:\\a.txt: Access is denied."]);
    const out = await delete_files(files, h.call, () => undefined);
    expect(out.failed.map((f) => f.path)).toEqual(["C:\\a.txt"]);
    expect(out.removed.map((f) => f.path)).toEqual(["C:\\a.txt.bak", "C:\\b.txt"]);
    expect(deletion_notice(out.removed.length, out.failed.length)).toBe(
      "2 files removed, 1 failed",
    );
  });

  it("stops at a rejected batch and keeps its files and the rest", async () => {
    const files = Array.from({ length: 20 }, (_, i) => file(`/h/f${String(i)}`));
    let n = 0;
    const h = host(() => {
      n += 1;
      if (n === 3) throw new Error("disk gone");
      return [];
    });
    const out = await delete_files(files, h.call, () => undefined);
    expect(h.calls).toHaveLength(3);
    expect(out.removed.map((f) => f.path)).toEqual(["/h/f0", "/h/f1", "/h/f2", "/h/f3"]);
    expect(out.failed).toHaveLength(16);
    expect(out.error).toBe("Error: disk gone");
  });

  it("empties recycle-bin items one by one and keeps the ones the host refused", async () => {
    const files = [file("/h/.local/share/Trash/files/a"), file("C:\\$recycle.bin\\S-1\\$Rb.txt")];
    const h = host((c) => {
      if (c.args.path === "/h/.local/share/Trash/files/a") throw "Stat failed: gone";
      return null;
    });
    const out = await delete_files(files, h.call, () => undefined);
    expect(h.calls.map((c) => `${c.command} ${String(c.args.path)}`)).toEqual([
      "empty_recycle_bin_item /h/.local/share/Trash/files/a",
      "empty_recycle_bin_item C:\\$recycle.bin\\S-1\\$Rb.txt",
    ]);
    expect(out.failures).toEqual(["/h/.local/share/Trash/files/a: Stat failed: gone"]);
    expect(out.removed.map((f) => f.path)).toEqual(["C:\\$recycle.bin\\S-1\\$Rb.txt"]);
  });

  it("moves a mix of bin and other files to the bin as a whole", async () => {
    const h = host(() => []);
    await delete_files(
      [file("C:\\$Recycle.Bin\\$R1"), file("C:\\Downloads\\x")],
      h.call,
      () => undefined,
    );
    expect(h.calls.map((c) => c.command)).toEqual(["move_to_recycle_bin", "move_to_recycle_bin"]);
  });
});

describe("clean_saving", () => {
  it("counts and sizes the removed files only, on exact bytes", () => {
    const now = Date.parse("2026-06-01T00:00:00Z");
    const f = file("C:\\a", 512 * mib, "2025-04-27"); // 400 days
    const s = clean_saving([f], 0.254, now);
    expect(s?.co2GramsSaved).toBeCloseTo(
      ((0.6 / 1024) * 0.5 * (400 / 365) * 0.254 + 0.06) * 1000,
      8,
    );
    expect(s?.description).toBe("Deleted 1 files (512.0 MB)");
    expect(s?.mbFreed).toBe(512);
    expect(s?.gridIntensity).toBe(0.254);
    expect(clean_saving([], 0.254, now)).toBeNull();
    expect(clean_saving([file("C:\\z", 0)], 0.254, now)).toBeNull();
  });

  it("says success only when nothing failed", () => {
    expect(deletion_notice(3, 0)).toBe("Files deleted successfully!");
    expect(deletion_notice(1, 2)).toBe("1 file removed, 2 failed");
    expect(deletion_notice(0, 1)).toBe("0 files removed, 1 failed");
  });
});

describe("chosen_folder", () => {
  it.each([
    [() => Promise.resolve("/home/me/Music"), "/home/me/Music"],
    [() => Promise.resolve(null), null],
    [() => Promise.resolve(""), null],
    [() => Promise.reject("Folder picker cancelled: closed"), null],
  ])("answer %#", async (pick, folder) => {
    expect(await chosen_folder(pick)).toBe(folder);
  });
});

describe("fit_column_widths", () => {
  const d = default_column_widths; // 40 + 260 + 160 + 80 + 120 + 50 = 710
  it.each([
    // room, name, folder: the figures, checkbox and open button keep their widths
    [null, 260, 160],
    [800, 260, 160],
    [710, 260, 160],
    [590, 180, 120],
    [470, 100, 80],
    [300, 100, 80],
  ])("in %j px the name is %j and the folder %j", (room, name, folder) => {
    const fitted = fit_column_widths(d, room);
    expect([fitted.name, fitted.folder]).toEqual([name, folder]);
    expect([fitted.checkbox, fitted.size, fitted.lastModified, fitted.action]).toEqual([
      40, 80, 120, 50,
    ]);
  });
});

describe("empty_table_text", () => {
  it.each([
    [0, "", "No files left in this category."],
    [3, "report", 'No files match "report".'],
    [3, "  ", "No files match these filters."],
    [3, "", "No files match these filters."],
  ])("%j files, search %j", (files, search, text) => {
    expect(empty_table_text(files, search)).toBe(text);
  });
});
