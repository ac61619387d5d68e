import { describe, expect, it } from "vitest";
import {
  is_smart_alert,
  popup_co2_parts,
  popup_cost_parts,
  popup_energy_parts,
  read_popup_payload,
} from "./popup_model";

describe("popup tiles", () => {
  it.each([
    [popup_co2_parts, 0, "0", "g CO2"],
    [popup_co2_parts, -3, "0", "g CO2"],
    [popup_co2_parts, Number.NaN, "0", "g CO2"],
    [popup_co2_parts, Number.POSITIVE_INFINITY, "0", "g CO2"],
    [popup_co2_parts, 9.94, "9.9", "g CO2"],
    [popup_co2_parts, 10, "10", "g CO2"],
    [popup_co2_parts, 99.6, "100", "g CO2"],
    [popup_co2_parts, 100.5, "101", "g CO2"],
    [popup_co2_parts, 999.4, "999", "g CO2"],
    [popup_co2_parts, 1000, "1.00", "kg CO2"],
    [popup_co2_parts, 1500, "1.50", "kg CO2"],
    [popup_co2_parts, 1_234_567, "1234.57", "kg CO2"],
    [popup_energy_parts, 0, "0", "Wh"],
    [popup_energy_parts, Number.NaN, "0", "Wh"],
    [popup_energy_parts, 0.04, "0.0", "Wh"],
    [popup_energy_parts, 12.34, "12.3", "Wh"],
    [popup_energy_parts, 99.9, "99.9", "Wh"],
    [popup_energy_parts, 150.4, "150", "Wh"],
    [popup_energy_parts, 999.6, "1000", "Wh"],
    [popup_energy_parts, 2500, "2.5", "kWh"],
    [popup_cost_parts, 3.456, "€3.46", "per year"],
    [popup_cost_parts, 0.004, "€0.00", "per year"],
    [popup_cost_parts, 1234.5, "€1234.50", "per year"],
    [popup_cost_parts, -2, "€0", "per year"],
    [popup_cost_parts, Number.NaN, "€0", "per year"],
  ] as const)("%o(%d) shows %j %j", (parts, input, value, unit) => {
    expect(parts(input)).toEqual({ value, unit });
  });
});

describe("popup payload", () => {
  it("takes a payload as a whole: missing numbers show as zero, missing texts as empty", () => {
    const payload = read_popup_payload({ title: "Heads up", co2_g: "12", mode: null });
    expect(payload.title).toBe("Heads up");
    expect(payload.body).toBe("");
    expect(popup_co2_parts(payload.co2_g)).toEqual({ value: "0", unit: "g CO2" });
    expect(popup_energy_parts(payload.energy_wh)).toEqual({ value: "0", unit: "Wh" });
    expect(popup_cost_parts(payload.annual_cost_eur)).toEqual({ value: "€0", unit: "per year" });
    expect(read_popup_payload(null).title).toBe("");
  });

  it.each([
    ["smart_alert", true],
    [null, false],
    ["daily_summary", false],
    [undefined, false],
    ["SMART_ALERT", false],
  ])("mode %j is a smart alert: %j", (mode, alert) => {
    expect(is_smart_alert(read_popup_payload({ mode }))).toBe(alert);
  });
});
