import { useEffect, useRef, useState } from "react";
import { animated_score, score_animation_ms } from "./system_figures";

/**
 * The score as displayed: the first value runs up from 0 over half a second, and each new one
 * moves there from the score on display, one step per display frame. Starting again from 0 at
 * every change would show "9/100" beside "Healthy". The same value arriving again leaves the
 * display alone.
 */
export function useAnimatedScore(score: number | null): number {
  const [shown, setShown] = useState(0);
  // What is on display now, where the next animation starts.
  const on_display = useRef(0);
  useEffect(() => {
    if (score === null) return;
    const from = on_display.current;
    let id = 0;
    let start: number | null = null;
    const step = (now: number) => {
      start ??= now;
      const elapsed = now - start;
      const value = animated_score(from, score, elapsed);
      on_display.current = value;
      setShown(value);
      if (elapsed < score_animation_ms) id = requestAnimationFrame(step);
    };
    id = requestAnimationFrame(step);
    return () => {
      cancelAnimationFrame(id);
    };
  }, [score]);
  return shown;
}
