import type { ReactNode } from "react";
import { LeafIcon } from "./LeafIcon";

/** A tab page's heading: the leaf, the title and a line below it. */
export function PageHeader({
  title,
  subtitle,
  size = 28,
  marginBottom = 20,
}: {
  title: ReactNode;
  subtitle: ReactNode;
  size?: number;
  marginBottom?: number;
}) {
  return (
    <header style={{ marginBottom }}>
      <h1
        style={{
          display: "flex",
          alignItems: "center",
          gap: 10,
          margin: 0,
          fontSize: size,
          fontWeight: 800,
        }}
      >
        <LeafIcon size={20} />
        {title}
      </h1>
      <p style={{ margin: "4px 0 0", fontSize: 14, color: "rgba(255,255,255,0.6)" }}>{subtitle}</p>
    </header>
  );
}
