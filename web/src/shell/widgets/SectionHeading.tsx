import type { ReactNode } from "react";

/** A section's title with its one-line description under it. */
export function SectionHeading({
  title,
  line,
  aside,
}: {
  title: string;
  line: string;
  aside?: ReactNode;
}) {
  return (
    <div className="mb-3">
      <h2 className="flex items-center gap-2.5 text-[18px] font-bold">
        {title}
        {aside}
      </h2>
      <p className="text-[13px] text-white/70">{line}</p>
    </div>
  );
}
