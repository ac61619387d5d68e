import { describe, expect, it } from "vitest";
import { class_names } from "./class_names";
import {
  capitalize,
  count_text,
  format_co2_from_kg,
  format_energy_from_kwh,
  format_memory,
  format_total_memory,
  month_names,
} from "./format";

describe("formatters", () => {
  it.each([
    [format_total_memory, 1023.6, "1024 MB total"],
    [format_total_memory, 1024, "1.0 GB total"],
    [format_total_memory, 16384, "16.0 GB total"],
    [format_total_memory, 512.4, "512 MB total"],
    [format_memory, 1023.6, "1024 MB"],
    [format_memory, 1536, "1.5 GB"],
    [format_co2_from_kg, 0.9996, "1000 gCO2"],
    [format_co2_from_kg, 1, "1.0 kgCO2"],
    [format_co2_from_kg, 0.0124, "12 gCO2"],
    [format_co2_from_kg, 0, "0 gCO2"],
    [format_co2_from_kg, 12.345, "12.3 kgCO2"],
    [format_energy_from_kwh, 0.25, "250 Wh"],
    [format_energy_from_kwh, 0.9996, "1000 Wh"],
    [format_energy_from_kwh, 1, "1.0 kWh"],
    [format_energy_from_kwh, 3.46, "3.5 kWh"],
  ] as const)("%o(%d) is %j", (format, value, text) => {
    expect(format(value)).toBe(text);
  });

  it.each([
    ["chrome", "Chrome"],
    ["already Upper", "Already Upper"],
    ["hELLO", "HELLO"],
    ["", ""],
  ])("capitalize(%j) is %j", (text, expected) => {
    expect(capitalize(text)).toBe(expected);
  });

  it("names the twelve months in order", () => {
    expect(month_names).toHaveLength(12);
    expect([month_names[0], month_names[4], month_names[11]]).toEqual([
      "January",
      "May",
      "December",
    ]);
  });
});

describe("class_names", () => {
  it.each([
    [["px-2 py-1", "px-4"], "py-1 px-4"],
    [["btn", { active: true, hidden: false }], "btn active"],
    [["a", ["b", ["c"]], null, undefined, false, ""], "a b c"],
    [["bg-red-500", { "bg-blue-500": true }], "bg-blue-500"],
    [["text-sm", "text-lg", "font-medium"], "text-lg font-medium"],
  ])("joins %j into %j", (values, expected) => {
    expect(class_names(...values)).toBe(expected);
  });
});

describe("count_text", () => {
  it.each([
    [0, "file", undefined, "0 files"],
    [1, "file", undefined, "1 file"],
    [2, "application", undefined, "2 applications"],
    [1234, "item", "1,234", "1,234 items"],
  ])("%j %s", (n, noun, shown, text) => {
    expect(count_text(n, noun, shown)).toBe(text);
  });
});
