import { useEffect, useState } from "react";
import { animated_score, score_animation_ms } from "./system_figures";

/**
 * The score as displayed: every new value runs up from 0 over half a second, one step per
 * display frame; the same value arriving again leaves the display alone.
 */
export function useAnimatedScore(score: number | null): number {
  const [frame, setFrame] = useState<{ target: number | null; value: number }>({
    target: null,
    value: 0,
  });
  useEffect(() => {
    if (score === null) return;
    let id = 0;
    let start: number | null = null;
    const step = (now: number) => {
      start ??= now;
      const elapsed = now - start;
      setFrame({ target: score, value: animated_score(score, elapsed) });
      if (elapsed < score_animation_ms) id = requestAnimationFrame(step);
    };
    id = requestAnimationFrame(step);
    return () => {
      cancelAnimationFrame(id);
    };
  }, [score]);
  // Until the new animation's first frame, the display starts again from 0.
  return frame.target === score ? frame.value : 0;
}
