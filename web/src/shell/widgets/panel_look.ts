import type { CSSProperties } from "react";

/** A translucent white panel, the look of every section. */
export const panel: CSSProperties = {
  background: "rgba(255,255,255,0.1)",
  border: "1px solid rgba(255,255,255,0.18)",
  borderRadius: 16,
  padding: 20,
  backdropFilter: "blur(8px)",
};
