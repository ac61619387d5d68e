import { useState } from "react";

/** The least change of a bar, in points of its width, that moves visibly (about 3 px). */
export const visible_move_pct = 1;

/** How a fill follows a visible change: over 0.4 s, in four steps rather than every frame. */
export const fill_motion = "width 0.4s steps(4, jump-end)";

/**
 * The width a fill is drawn at for `percent`: within 0..100, in whole steps of
 * `visible_move_pct`, so a figure that drifts a little at every poll (the uptime, a memory total)
 * changes nothing on the page.
 */
export function drawn_width(percent: number): number {
  const p = Number.isFinite(percent) ? Math.min(Math.max(percent, 0), 100) : 0;
  return Math.round(p / visible_move_pct) * visible_move_pct;
}

export interface FillStyle {
  width: string;
  transition: string;
}

/**
 * The width and transition of a fill for `percent`. The first drawing starts no motion; after
 * that each drawn change follows over 0.4 s, and a poll that changes nothing drawn starts none.
 */
export function useFill(percent: number): FillStyle {
  const width = drawn_width(percent);
  const [first] = useState(width);
  const [moved, setMoved] = useState(false);
  if (!moved && width !== first) setMoved(true);
  return {
    width: `${String(width)}%`,
    transition: moved || width !== first ? fill_motion : "none",
  };
}
