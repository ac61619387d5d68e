import { describe, expect, it } from "vitest";
import { choose_names, member_since, split_full_name } from "./profile_names";

const local = { fullName: "Ann Lee", firstName: "", lastName: "" };

describe("the profile's names", () => {
  it.each([
    [
      "a row's full name when both its names are empty",
      { first_name: "", last_name: "", full_name: "Ann Marie Lee" },
      local,
      ["Ann", "Marie Lee"],
    ],
    [
      "the row's names, a missing one as empty, not the local ones",
      { first_name: "Bea", full_name: "Bea Zed" },
      local,
      ["Bea", ""],
    ],
    ["the local full name without a row", null, local, ["Ann", "Lee"]],
    [
      "the local names before the local full name",
      null,
      { fullName: "X Y", firstName: "Cy", lastName: "" },
      ["Cy", ""],
    ],
    [
      "the local names for a row with nothing",
      { first_name: null, last_name: null, full_name: "  " },
      local,
      ["Ann", "Lee"],
    ],
    ["nothing anywhere", null, { fullName: "", firstName: "", lastName: "" }, ["", ""]],
  ])("%s", (_, row, record, [first, last]) => {
    expect(choose_names(row, record)).toEqual({ firstName: first, lastName: last });
  });

  it.each([
    ["  Ann   Marie\tLee ", "Ann", "Marie Lee"],
    ["Ann", "Ann", ""],
    ["   ", "", ""],
  ])("splits %j", (full, first, last) => {
    expect(split_full_name(full)).toEqual({ firstName: first, lastName: last });
  });

  it.each([
    ["2025-01-05T12:00:00.000Z", "January 5, 2025"],
    ["", ""],
    [null, ""],
    ["not a time", ""],
  ])("member since %j is %j", (created, text) => {
    expect(member_since(created)).toBe(text);
  });
});
