import { describe, expect, it } from "vitest";
import {
  age_row,
  gpu_energy_row,
  ssd_row,
  throttling_row,
  uptime_average_row,
} from "./device_health";
import type { DeviceHealth } from "../../shell/host_records";

const record: DeviceHealth = {
  age_years: 4.46,
  age_signal_source: "windows_install",
  thermal_throttling_active: false,
  thermal_throttling_minutes_30d: 12,
  uptime_hours_30d_avg: 7.25,
  ssd_smart_status: "healthy",
  ssd_wear_percent: 3,
  ssd_power_on_hours: 15_200,
};

describe("device health rows", () => {
  it("reads Unavailable everywhere without a record", () => {
    expect(age_row(null)).toEqual({ value: "Unavailable", note: null });
    expect(throttling_row(null)).toEqual({ value: "Unavailable", active: false });
    expect(uptime_average_row(null)).toBe("Unavailable");
    expect(ssd_row(null)).toBe("Unavailable");
  });

  it("shows a whole record", () => {
    expect(age_row(record)).toEqual({
      value: "4.5 years",
      note: "based on Windows install date",
    });
    expect(throttling_row(record)).toEqual({ value: "12 min in last 30 days", active: false });
    expect(uptime_average_row(record)).toBe("7.3 hours / day (last 30 days)");
    expect(ssd_row(record)).toBe("Healthy · 3% wear · 15.2k h powered on");
  });

  it.each([
    [{ ssd_power_on_hours: 999 }, "Healthy · 3% wear · 999 h powered on"],
    [{ ssd_power_on_hours: 1000 }, "Healthy · 3% wear · 1.0k h powered on"],
    [{ ssd_smart_status: "warning", ssd_wear_percent: null, ssd_power_on_hours: null }, "Warning"],
    [{ ssd_smart_status: null, ssd_wear_percent: 12 }, "Unavailable"],
    [{ ssd_smart_status: "", ssd_wear_percent: null, ssd_power_on_hours: null }, ""],
  ])("SSD %j reads %j", (change, text) => {
    expect(ssd_row({ ...record, ...change })).toBe(text);
  });

  it.each([
    ["bios", "based on BIOS release date"],
    ["ssd_usage", "based on SSD usage history"],
    ["guess", null],
    [null, null],
  ])("age source %s notes %s", (source, note) => {
    expect(age_row({ ...record, age_signal_source: source }).note).toBe(note);
  });

  it("has no age without a number", () => {
    expect(age_row({ ...record, age_years: null })).toEqual({ value: "Unavailable", note: null });
  });

  it("marks active throttling", () => {
    expect(
      throttling_row({
        ...record,
        thermal_throttling_active: true,
        thermal_throttling_minutes_30d: 0,
      }),
    ).toEqual({ value: "Throttling now · 0 min in last 30 days", active: true });
  });

  it.each([
    [null, "Unavailable"],
    [{ source: "unavailable" }, "Tracking unavailable on this device"],
    [
      { source: "intel_igpu", current_watts: 2.36, accumulated_joules_today: 7200 },
      "Intel iGPU · 2.4 W · 2.00 Wh today",
    ],
    [
      { source: "nvidia", current_watts: 41, accumulated_joules_today: 90_000 },
      "NVIDIA · 41.0 W · 25.00 Wh today",
    ],
  ])("GPU %j reads %s", (status, text) => {
    expect(gpu_energy_row(status)).toBe(text);
  });
});
