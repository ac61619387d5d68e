import { describe, expect, it } from "vitest";
import {
  account_deletion_address,
  default_notification_settings,
  parse_time_of_day,
  read_notification_settings,
  reset_result_text,
  sound_effects_on,
  summary_time_warning,
  support_request,
  target_from_field,
  type NotificationSettings,
} from "./settings_model";

function with_times(
  time: string,
  quiet: Partial<NotificationSettings["quiet_hours"]> = {},
  summary_on = true,
): NotificationSettings {
  const d = default_notification_settings;
  return {
    ...d,
    daily_summary: { enabled: summary_on, time },
    quiet_hours: { ...d.quiet_hours, ...quiet },
  };
}

describe("quiet-hours warning", () => {
  it.each([
    ["defaults: 09:15 against 20:00-09:00", with_times("09:15"), false],
    ["08:30 before the end", with_times("08:30"), true],
    ["22:00 after the start", with_times("22:00"), true],
    ["09:00, the end, is outside", with_times("09:00"), false],
    ["20:00, the start, is inside", with_times("20:00"), true],
    ["00:00 past midnight", with_times("00:00"), true],
    ["13:30 in 13:00-14:00", with_times("13:30", { start: "13:00", end: "14:00" }), true],
    ["14:00 ends 13:00-14:00", with_times("14:00", { start: "13:00", end: "14:00" }), false],
    ["12:59 before 13:00-14:00", with_times("12:59", { start: "13:00", end: "14:00" }), false],
    ["equal start and end", with_times("10:00", { start: "10:00", end: "10:00" }), false],
    [
      "equal start and end, other time",
      with_times("03:00", { start: "22:00", end: "22:00" }),
      false,
    ],
    ["quiet hours off", with_times("22:00", { enabled: false }), false],
    ["summary off", with_times("22:00", {}, false), false],
    ["an end of 24:00 does not parse", with_times("22:00", { end: "24:00" }), false],
    ["a summary at 24:00 does not parse", with_times("24:00"), false],
  ])("%s: %j", (_, settings, warns) => {
    expect(summary_time_warning(settings)).toBe(warns);
  });

  it.each([
    ["00:00", 0],
    ["09:15", 555],
    ["9:05", 545],
    ["23:59", 1439],
    ["24:00", null],
    ["12:60", null],
    ["-1:00", null],
    ["12", null],
    ["1:2:3", null],
    [":30", null],
    ["12:", null],
    ["", null],
    ["ab:cd", null],
    ["9.5:00", null],
  ])("parse_time_of_day(%j) is %j", (text, minutes) => {
    expect(parse_time_of_day(text)).toBe(minutes);
  });
});

describe("notification settings from the host", () => {
  it("lays each group over the defaults; a missing group is the default", () => {
    const read = read_notification_settings({
      daily_summary: { time: "07:45" },
      smart_alerts: { enabled: false, high_gpu: false, high_ram: "no" },
    });
    expect(read).toEqual({
      daily_summary: { enabled: true, time: "07:45" },
      smart_alerts: {
        enabled: false,
        long_uptime: true,
        high_ram: true,
        high_cpu: true,
        high_gpu: false,
        bypass_quiet_hours: true,
      },
      quiet_hours: { enabled: true, start: "20:00", end: "09:00" },
    });
    expect(read_notification_settings(null)).toEqual(default_notification_settings);
  });
});

describe("settings texts", () => {
  it.each([
    [0, "No savings records to clear."],
    [1, "Cleared 1 savings record. Dashboard will refresh."],
    [2, "Cleared 2 savings records. Dashboard will refresh."],
  ])("a reset of %d reads %j", (count, text) => {
    expect(reset_result_text(count)).toBe(text);
  });

  it.each([
    [null, true],
    ["false", false],
    ["true", true],
    ["0", true],
    ["FALSE", true],
  ])("stored sound flag %j is on: %j", (stored, on) => {
    localStorage.clear();
    if (stored !== null) localStorage.setItem("tovra:soundEffects", stored);
    expect(sound_effects_on()).toBe(on);
  });

  it.each([
    ["", 0],
    ["12.5", 12.5],
    ["abc", 0],
    ["7", 7],
  ])("goal field %j sets the target %d", (text, target) => {
    expect(target_from_field(text)).toBe(target);
  });

  it("sends trimmed texts and nothing while one is blank", () => {
    expect(
      support_request({ name: " Ann ", email: " ann@example.org\n", message: " Hi " }),
    ).toEqual({ name: "Ann", email: "ann@example.org", message: "Hi" });
    expect(support_request({ name: "Ann", email: "ann@example.org", message: "  \n " })).toBeNull();
  });

  it("opens the portal's settings at the account-deletion section", () => {
    expect(account_deletion_address("https://portal.example.org/")).toBe(
      "https://portal.example.org/portal/settings#delete-account",
    );
  });
});
