// Styles shared by the activity page's tables and cards.
import type { CSSProperties } from "react";

export const header_cell_style: CSSProperties = {
  background: "rgba(255,255,255,0.05)",
  fontWeight: 600,
  fontSize: 11,
  textTransform: "uppercase",
  letterSpacing: "0.05em",
  color: "rgba(255,255,255,0.5)",
  padding: "8px 10px",
};

export function pill(
  background: string,
  color = "white",
  extra: CSSProperties = {},
): CSSProperties {
  return {
    display: "inline-block",
    borderRadius: 9999,
    padding: "2px 10px",
    fontSize: 11,
    fontWeight: 600,
    background,
    color,
    ...extra,
  };
}

export const count_pill: CSSProperties = {
  borderRadius: 9999,
  padding: "4px 12px",
  fontSize: 13,
  fontWeight: 700,
  color: "white",
  background: "rgba(30,203,119,0.15)",
};

export const panel_style: CSSProperties = {
  background: "rgba(255,255,255,0.08)",
  border: "1px solid rgba(255,255,255,0.12)",
  borderRadius: 16,
};
