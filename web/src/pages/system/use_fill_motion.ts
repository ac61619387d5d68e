import { useState } from "react";

/** The least change of a bar, in points of its width, that moves visibly (about 3 px). */
export const visible_move_pct = 1;

/** How a fill follows a visible change: over 0.4 s, in four steps rather than every frame. */
export const fill_motion = "width 0.4s steps(4, jump-end)";

/**
 * The transition of a fill now `width` % wide. A move of at least `visible_move_pct` follows the
 * change over 0.4 s; a smaller one is drawn at once, so a figure that drifts a little at every
 * poll (the uptime, a memory total) repaints the page once and not through a whole transition.
 */
export function useFillMotion(width: number): string {
  const [last, setLast] = useState({ width, motion: "none" });
  if (width === last.width) return last.motion;
  const next = {
    width,
    motion: Math.abs(width - last.width) >= visible_move_pct ? fill_motion : "none",
  };
  setLast(next);
  return next.motion;
}
