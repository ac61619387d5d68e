import { describe, expect, it } from "vitest";
import {
  animated_score,
  band_badge,
  band_color,
  failure_text,
  gb,
  gpu_subtitle,
  long_uptime,
  ring_circumference,
  ring_dash_offset,
  score_band_badge,
  score_ring_color,
  uptime_bar_percent,
  uptime_detail,
  uptime_text,
  usage_bar_fill,
} from "./system_figures";

const words = ["Healthy", "Moderate", "Critical"] as const;

describe("bands", () => {
  it.each([
    ["healthy", "#1ECB77", "Healthy", "healthy"],
    ["moderate", "#F59E0B", "Moderate", "warning"],
    ["critical", "#EF4444", "Critical", "critical"],
    ["something else", "#EF4444", "Critical", "critical"],
    [null, "#EF4444", "Critical", "critical"],
  ])("%s", (band, color, text, tone) => {
    expect(band_color(band)).toBe(color);
    expect(band_badge(band, words)).toEqual({ text, tone });
  });

  it.each([
    ["healthy", "Healthy", "healthy", "#1ECB77"],
    ["good", "Good", "healthy", "#1ECB77"],
    [undefined, "Good", "healthy", "#1ECB77"],
    ["moderate", "Moderate", "warning", "#F59E0B"],
    ["needs_attention", "Needs Attention", "critical", "#EF4444"],
  ])("score band %s", (band, text, tone, ring) => {
    expect(score_band_badge(band)).toEqual({ text, tone });
    expect(score_ring_color(band)).toBe(ring);
  });
});

describe("score ring", () => {
  it.each([
    [0, ring_circumference],
    [100, 0],
    [84, ring_circumference * 0.16],
    [130, 0],
  ])("a displayed score of %d leaves %f of the track uncovered", (score, offset) => {
    expect(ring_dash_offset(score)).toBeCloseTo(offset, 9);
  });

  it.each([
    [0, 84, [0, 21, 42, 84, 84]],
    [84, 85, [84, 84.25, 84.5, 85, 85]],
    [90, 10, [90, 70, 50, 10, 10]],
  ])("moves linearly from %d to %d over 500 ms and stops there", (from, to, seen) => {
    expect([0, 125, 250, 500, 900].map((ms) => animated_score(from, to, ms))).toEqual(seen);
  });
});

describe("uptime", () => {
  it.each([
    [59, "0m", "Less than a day"],
    [3_599, "59m", "Less than a day"],
    [3_600, "1h 0m", "Less than a day"],
    [86_399, "23h 59m", "Less than a day"],
    [86_400, "1d 0h", "1 day running"],
    [2 * 86_400 + 5 * 3_600 + 59 * 60, "2d 5h", "2 days running"],
  ])("%d s reads %s, %s", (seconds, text, detail) => {
    expect(uptime_text(seconds)).toBe(text);
    expect(uptime_detail(seconds)).toBe(detail);
  });

  it("fills a seven-day bar", () => {
    expect(uptime_bar_percent(86_400).toFixed(1)).toBe("14.3");
    expect(uptime_bar_percent(30 * 86_400)).toBe(100);
  });

  it.each([
    [2 * 86_400 + 23 * 3_600, null],
    [3 * 86_400, 3],
    [10 * 86_400 + 5, 10],
    [undefined, null],
  ])("%s s of uptime asks for a shutdown after %s days", (seconds, days) => {
    expect(long_uptime(seconds)).toBe(days);
  });
});

describe("usage bar", () => {
  const gradient = "linear-gradient(90deg, #0914C1, #1ECB77)";
  it.each([
    [69.9, 70, 85, null, gradient],
    [70, 70, 85, null, "#f59e0b"],
    [85, 70, 85, null, "#ef4444"],
    [99, 0, 0, null, gradient],
    [99, undefined, undefined, null, gradient],
    [99, 70, 85, "#1ECB77", "#1ECB77"],
  ])("%d%% with thresholds %s/%s and colour %s", (percent, warn, crit, color, fill) => {
    expect(usage_bar_fill(percent, warn, crit, color)).toBe(fill);
  });
});

describe("hardware card texts", () => {
  it("prints gigabytes in their shortest form", () => {
    expect([16.0, 15.6, 0].map((v) => gb(v))).toEqual(["16", "15.6", "0"]);
  });

  it.each([
    [["Intel UHD Graphics"], null, true, "Intel UHD Graphics", "Intel UHD Graphics"],
    [["A", "B", "C"], null, true, "A (and 2 more)", "A, B, C"],
    [[], null, true, "Loading...", null],
    [[], null, false, "Unavailable", null],
    [[], { source: "nvidia" }, false, "NVIDIA GPU", null],
    [[], { source: "intel_igpu" }, false, "Intel iGPU", null],
    [[], { source: "unavailable" }, false, "Not detected", null],
  ])("GPU names %j with status %j", (names, status, loading, text, all) => {
    expect(gpu_subtitle(names, status, loading)).toEqual({ text, all });
  });

  it.each([
    ["host text", "host text"],
    [new Error("metrics timed out"), "metrics timed out"],
    [{ code: 3 }, "Failed to load metrics"],
  ])("failure %j shows %s", (reason, text) => {
    expect(failure_text(reason, "Failed to load metrics")).toBe(text);
  });
});
