/**
 * A guard for a poll: each call starts `run` only when the run it started last has settled, so
 * slow answers never have further cycles piled on them.
 */
export function one_at_a_time(): (run: () => Promise<unknown>) => void {
  let pending = false;
  const settle = () => {
    pending = false;
  };
  return (run) => {
    if (pending) return;
    pending = true;
    run().then(settle, settle);
  };
}
