import { describe, expect, it } from "vitest";
import {
  activity_display_name,
  activity_process_names,
  disable_startup_words,
  keep_startup_words,
  locked_process_names,
  next_sort_state,
  sort_app_groups,
  startup_location_label,
  startup_recommendation,
  type SortDirection,
} from "./activity_tables";

describe("name tables", () => {
  it("have their published sizes, all in lower case", () => {
    expect(activity_process_names.size).toBe(24);
    expect(locked_process_names.size).toBe(11);
    expect(keep_startup_words).toHaveLength(15);
    expect(disable_startup_words).toHaveLength(25);
    const keys = [
      ...activity_process_names.keys(),
      ...locked_process_names,
      ...keep_startup_words,
      ...disable_startup_words,
    ];
    for (const key of keys) expect(key).toBe(key.toLowerCase());
  });
});

describe("startup_recommendation", () => {
  it.each([
    ["Steam Client", "Disable"],
    ["Realtek HD Audio Manager", "Keep"],
    ["Intel Teams Helper", "Keep"],
    ["SecurityHealthSystray", "Keep"],
    ["com.squirrel.Teams.Teams", "Disable"],
    ["Acme Updater", "Review"],
    ["", "Review"],
  ])("%j is %s", (name, expected) => {
    expect(startup_recommendation(name)).toBe(expected);
  });
});

describe("activity_display_name", () => {
  it.each([
    [{ name: "chrome", displayName: "  Google Chrome ", productName: "Chrome" }, "Google Chrome"],
    [{ name: "chrome", displayName: "   ", productName: " Google Chrome " }, "Google Chrome"],
    [{ name: "SearchHost", displayName: null, productName: "" }, "Windows Search"],
    [{ name: "svchost" }, "Windows Service Host"],
    [{ name: "notepad" }, "Notepad"],
    [{ name: "constructor" }, "Constructor"],
  ])("%j shows as %j", (group, expected) => {
    expect(activity_display_name(group)).toBe(expected);
  });
});

describe("startup_location_label", () => {
  it.each([
    [null, ""],
    [undefined, ""],
    ["HKU\\S-1-5-21\\Run", "User"],
    ["HKEY_CURRENT_USER\\Software\\Run", "User"],
    ["HKLM\\Software\\Run", "Machine"],
    ["hkey_local_machine\\run", "Machine"],
    ["C:\\Users\\me\\Startup", "Startup"],
    ["Start Menu folder", "Startup"],
    ["Task Scheduler", "Task Scheduler"],
    ["abcdefghijklmnopqrst", "abcdefghijklmnopqrst"],
    ["abcdefghijklmnopqrstu", "abcdefghijklmnopqr..."],
  ])("%j is labelled %j", (location, expected) => {
    expect(startup_location_label(location)).toBe(expected);
  });

  it("never cuts a character in half", () => {
    const label = startup_location_label("🌿".repeat(21));
    expect(label).toBe(`${"🌿".repeat(18)}...`);
  });
});

describe("next_sort_state", () => {
  function clicks(columns: string[]) {
    let state: { column: string; direction: SortDirection | null } = {
      column: "",
      direction: null,
    };
    return columns.map(
      (clicked) => (state = next_sort_state(clicked, state.column, state.direction)),
    );
  }

  it("cycles one column from ascending to descending to no sort", () => {
    expect(clicks(["name", "name", "name", "name"])).toEqual([
      { column: "name", direction: "asc" },
      { column: "name", direction: "desc" },
      { column: "", direction: null },
      { column: "name", direction: "asc" },
    ]);
  });

  it("starts another column ascending", () => {
    expect(clicks(["name", "cpu", "name"])).toEqual([
      { column: "name", direction: "asc" },
      { column: "cpu", direction: "asc" },
      { column: "name", direction: "asc" },
    ]);
  });
});

describe("sort_app_groups", () => {
  const groups = [
    { name: "beta", totalMemoryMB: 300, cpuPercent: 5, count: 1 },
    { name: "Alpha", totalMemoryMB: 100, cpuPercent: 20, count: 3 },
    { name: "gamma", totalMemoryMB: 200, cpuPercent: 1, count: 2 },
  ];
  const names = (list: typeof groups) => list.map((g) => g.name);

  it.each([
    ["name", "asc", ["Alpha", "beta", "gamma"]],
    ["name", "desc", ["gamma", "beta", "Alpha"]],
    ["memory", "asc", ["Alpha", "gamma", "beta"]],
    ["cpu", "desc", ["Alpha", "beta", "gamma"]],
    ["draw", "asc", ["gamma", "beta", "Alpha"]],
    ["co2h", "asc", ["gamma", "beta", "Alpha"]],
    ["instances", "desc", ["Alpha", "gamma", "beta"]],
    ["unknown", "asc", ["beta", "Alpha", "gamma"]],
    ["name", null, ["beta", "Alpha", "gamma"]],
  ] as const)("by %s %s", (column, direction, expected) => {
    expect(names(sort_app_groups(groups, column, direction))).toEqual(expected);
  });

  it("leaves the given list untouched", () => {
    sort_app_groups(groups, "memory", "desc");
    expect(names(groups)).toEqual(["beta", "Alpha", "gamma"]);
  });
});
