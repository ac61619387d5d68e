import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { fill_motion } from "./use_fill_motion";
import { UsageBar } from "./widgets";

function fill(): HTMLElement {
  return screen.getByRole("progressbar").firstElementChild as HTMLElement;
}

describe("UsageBar motion", () => {
  afterEach(cleanup);

  it.each([
    {
      from: 40,
      to: 40.3,
      drawn: "40%",
      moves: false,
      why: "a drift under half a point draws nothing new",
    },
    { from: 40, to: 40, drawn: "40%", moves: false, why: "the same value starts nothing" },
    { from: 40, to: 41, drawn: "41%", moves: true, why: "one point follows over 0.4 s" },
    {
      from: 40.4,
      to: 40.6,
      drawn: "41%",
      moves: true,
      why: "a drift across a drawn step moves one step",
    },
    { from: 40, to: 12, drawn: "12%", moves: true, why: "a fall follows too" },
    {
      from: 99.5,
      to: 130,
      drawn: "100%",
      moves: false,
      why: "over 100 only the shown half point counts",
    },
  ])("$from to $to: $why", ({ from, to, drawn, moves }) => {
    const { rerender } = render(<UsageBar percent={from} />);
    expect(fill().style.transition).toBe("none");
    rerender(<UsageBar percent={to} />);
    expect(fill().style.width).toBe(drawn);
    expect(fill().style.transition).toBe(moves ? fill_motion : "none");
  });

  it("keeps a move's transition through a redraw with the same value", () => {
    const { rerender } = render(<UsageBar percent={10} />);
    rerender(<UsageBar percent={60} />);
    rerender(<UsageBar percent={60} label="again" />);
    expect(fill().style.transition).toBe(fill_motion);
  });
});
