import type { CSSProperties } from "react";

/** The dashboard's translucent sections. */
export const glass_panel: CSSProperties = {
  background: "rgba(255,255,255,0.08)",
  backdropFilter: "blur(20px)",
  border: "1px solid rgba(255,255,255,0.12)",
  borderRadius: 16,
  padding: 20,
};

export const bar_gradient = "linear-gradient(to top, #0914C1, #1ECB77)";

export const badge_style: CSSProperties = {
  padding: "4px 12px",
  borderRadius: 999,
  background: "rgba(30,203,119,0.15)",
  border: "1px solid rgba(30,203,119,0.35)",
  fontSize: 12,
  fontWeight: 600,
  whiteSpace: "nowrap",
};
