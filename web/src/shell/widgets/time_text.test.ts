import { describe, expect, it } from "vitest";
import { complete_time, shape_time_text } from "./time_text";

describe("time field text", () => {
  it.each([
    // typed, shown, entered
    ["0", "0", null],
    ["08", "08", null],
    ["082", "08:2", null],
    ["0828", "08:28", "08:28"],
    ["08289", "08:28", "08:28"],
    ["8:28", "8:28", "08:28"],
    ["8:5", "8:5", null],
    ["08:", "08:", null],
    ["23:59", "23:59", "23:59"],
    ["2400", "24:00", null],
    ["1260", "12:60", null],
    ["12::30", "12:30", "12:30"],
    ["1a2b30", "12:30", "12:30"],
    ["", "", null],
  ])("%j shows %j and enters %j", (typed, shown, entered) => {
    expect(shape_time_text(typed)).toBe(shown);
    expect(complete_time(shape_time_text(typed))).toBe(entered);
  });
});
