import { describe, expect, it } from "vitest";
import {
  agent_co2_parts,
  agent_energy_parts,
  file_location_text,
  file_reason_text,
  format_agent_co2,
  format_agent_energy,
  format_file_co2,
  format_file_size,
  format_relative_time,
  format_run_timestamp,
  next_scan_text,
  size_in_best_unit,
} from "./agent_format";
import type { AgentState, Schedule } from "./agent_records";
import { agent_record } from "./agent_test_records";

const now = Date.parse("2026-12-17T12:00:00Z");
const minute = 60_000;
const hour = 60 * minute;
const day = 24 * hour;

function iso(ms: number): string {
  return new Date(ms).toISOString();
}

function state(schedule: Schedule, last_run: string | null): AgentState {
  return agent_record({ schedule, last_run });
}

describe("agent formatters", () => {
  it.each([
    [format_agent_co2, 0, "0 g CO2"],
    [format_agent_co2, -3, "0 g CO2"],
    [format_agent_co2, Number.NaN, "0 g CO2"],
    [format_agent_co2, 999.4, "999 g CO2"],
    [format_agent_co2, 1234, "1.23 kg CO2"],
    [format_agent_co2, 1_234_567, "1,234.57 kg CO2"],
    [format_agent_energy, 0, "0 kWh"],
    [format_agent_energy, 0.4567, "457 Wh"],
    [format_agent_energy, 1234.56, "1,234.6 kWh"],
    [format_file_size, -1, "0 B"],
    [format_file_size, 512, "512 B"],
    [format_file_size, 1536, "2 KB"],
    [format_file_size, 5_242_880, "5.0 MB"],
    [format_file_size, 3 * 1024 ** 3, "3.00 GB"],
    [format_file_co2, 0, "<1 mg CO2"],
    [format_file_co2, 0.0004, "<1 mg CO2"],
    [format_file_co2, 0.0123, "12.30 mg CO2"],
    [format_file_co2, 2.26, "2.3 g CO2"],
  ] as const)("%o(%d) is %j", (format, value, text) => {
    expect(format(value)).toBe(text);
  });

  it.each([
    [undefined, { value: "0", unit: "g" }, { value: "0", unit: "Wh" }],
    [0.5, { value: "1", unit: "g" }, { value: "500", unit: "Wh" }],
    [1500, { value: "1.50", unit: "kg" }, { value: "1,500.0", unit: "kWh" }],
  ])("the parts of %j are %j and %j", (value, co2, energy) => {
    expect(agent_co2_parts(value)).toEqual(co2);
    expect(agent_energy_parts(value)).toEqual(energy);
  });

  it.each([
    [null, "never"],
    ["not a time", "never"],
    [iso(now - 30 * 1000), "30 seconds ago"],
    [iso(now - 3 * hour), "3 hours ago"],
    [iso(now - 26 * hour), "yesterday"],
    [iso(now - 50 * day), "2 months ago"],
    [iso(now - 400 * day), "last year"],
    [iso(now + 2 * day), "in 2 days"],
    [iso(now), "now"],
  ])("format_relative_time(%j) is %j", (text, expected) => {
    expect(format_relative_time(text, now)).toBe(expected);
  });

  it("writes a run's time as day, short month and time of day", () => {
    expect(format_run_timestamp(new Date(2026, 11, 14, 19, 5).toISOString())).toBe("14 Dec, 19:05");
    expect(format_run_timestamp("")).toBe("");
  });

  it.each([
    [null, "On demand"],
    [state("manual", iso(now - 30 * day)), "On demand"],
    [state("daily", null), "After first run"],
    [state("daily", "garbled"), "After first run"],
    [state("daily", iso(now - 25 * hour)), "now"],
    [state("daily", iso(now - 24 * hour + 20 * minute)), "in 0 hours"],
    [state("daily", iso(now - 23 * hour)), "in 1 hour"],
    [state("weekly", iso(now - 168 * hour + 30 * hour)), "in 1 day"],
    [state("weekly", iso(now - 1 * hour)), "in 7 days"],
  ])("next_scan_text of %j is %j", (record, text) => {
    expect(next_scan_text(record, now)).toBe(text);
  });

  it.each([
    ["Large file not modified in 400 days", "not modified in 400 days (1.1 years)"],
    ["Large file not modified in 365 days", "not modified in 365 days (1.0 years)"],
    ["Large file not modified in 200 days", "not modified in 200 days"],
    ["In Recycle Bin", "In Recycle Bin"],
  ])("file_reason_text(%j) is %j", (reason, text) => {
    expect(file_reason_text(reason)).toBe(text);
  });

  it.each([
    ["C:\\Users\\bo\\Downloads\\movie.mkv", "C:\\Users\\bo\\Downloads"],
    ["C:\\$Recycle.Bin\\S-1-5-21\\$RABC.zip", "Recycle Bin"],
    ["C:\\$RECYCLE.BIN\\S-1-5-21\\$RABC.zip", "Recycle Bin"],
    ["/home/bo/.local/share/Trash/files/old.iso", "Recycle Bin"],
    ["/home/bo/Videos/a.mp4", "/home/bo/Videos"],
    ["/root.txt", "/root.txt"],
    ["plain.txt", "plain.txt"],
  ])("file_location_text(%j) is %j", (path, text) => {
    expect(file_location_text(path)).toBe(text);
  });

  it.each([
    [500, { value: 500, unit: "KB" }],
    [10240, { value: 10, unit: "MB" }],
    [1536, { value: 1.5, unit: "MB" }],
    [2_621_440, { value: 2.5, unit: "GB" }],
  ])("size_in_best_unit(%d) is %j", (kb, expected) => {
    expect(size_in_best_unit(kb)).toEqual(expected);
  });
});
