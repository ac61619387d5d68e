// The one way a page polls the host while it is shown.
import { useEffect, useRef, useState } from "react";
import { kept } from "./kept";
import { one_at_a_time } from "./one_at_a_time";

export interface PollOptions {
  /** Runs once at once as well, before the first interval ends. */
  immediate?: boolean;
}

/**
 * Runs `run` every `interval_ms` while the calling component is mounted. A cycle is skipped while
 * the last one is still pending, so slow answers never have further cycles piled on them; the
 * timer stops when the component goes. The latest `run` is used, so callers need not keep it
 * stable.
 */
export function usePoll(
  run: () => Promise<unknown>,
  interval_ms: number,
  { immediate = false }: PollOptions = {},
): void {
  const latest = useRef(run);
  useEffect(() => {
    latest.current = run;
  });
  useEffect(() => {
    const cycle = one_at_a_time();
    const tick = () => {
      cycle(() => latest.current());
    };
    if (immediate) tick();
    const timer = setInterval(tick, interval_ms);
    return () => {
      clearInterval(timer);
    };
  }, [interval_ms, immediate]);
}

export interface PolledValueOptions<T> extends PollOptions {
  /** Whether two answers show the same; equal JSON unless given. */
  same?: (shown: T, next: T) => boolean;
}

/**
 * The last answer of `read`, polled as `usePoll` does; null until one arrives. An answer equal to
 * the one shown keeps the one shown, so nothing drawn from it is drawn again; a failed read, or
 * one that ends after the component went, changes nothing.
 */
export function usePolledValue<T>(
  read: () => Promise<T>,
  interval_ms: number,
  { same, ...options }: PolledValueOptions<T> = {},
): T | null {
  const [value, setValue] = useState<T | null>(null);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  usePoll(
    () =>
      read().then(
        (next) => {
          if (!live.current) return;
          setValue((shown) => {
            if (shown === null) return next;
            if (same) return same(shown, next) ? shown : next;
            return kept(shown, next);
          });
        },
        () => undefined,
      ),
    interval_ms,
    options,
  );
  return value;
}
