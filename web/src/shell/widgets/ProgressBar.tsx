/** A thin track whose fill shows `value` percent (no value counts as 0). */
export function ProgressBar({ value }: { value?: number | null }) {
  const v = typeof value === "number" && Number.isFinite(value) ? value : 0;
  return (
    <div
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={v}
      className="relative h-2 w-full overflow-hidden rounded-full bg-primary/20"
    >
      <div
        className="h-full w-full flex-1 bg-primary transition-all"
        style={{ transform: `translateX(-${100 - v}%)` }}
      />
    </div>
  );
}
