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
    <div style={{ marginBottom: 12 }}>
      <h2 style={{ fontSize: 18, fontWeight: 700, display: "flex", alignItems: "center", gap: 10 }}>
        {title}
        {aside}
      </h2>
      <p style={{ fontSize: 13, color: "rgba(255,255,255,0.7)" }}>{line}</p>
    </div>
  );
}
