// The look of the fields and panels of the onboarding wizard and the profile page.
import type { CSSProperties } from "react";

export const field_style: CSSProperties = {
  width: "100%",
  padding: "11px 14px",
  borderRadius: 10,
  border: "1px solid rgba(255,255,255,0.18)",
  background: "rgba(255,255,255,0.08)",
  color: "white",
  fontSize: 14,
  outline: "none",
  boxSizing: "border-box",
  minHeight: 44,
};

export const read_only_style: CSSProperties = {
  ...field_style,
  display: "flex",
  alignItems: "center",
  background: "rgba(255,255,255,0.04)",
  color: "rgba(255,255,255,0.75)",
};

export const label_style: CSSProperties = {
  display: "block",
  marginBottom: 6,
  fontSize: 13,
  fontWeight: 600,
  color: "rgba(255,255,255,0.85)",
};

export const note_style: CSSProperties = {
  marginTop: 6,
  fontSize: 12,
  color: "rgba(255,255,255,0.55)",
};

export const panel_style: CSSProperties = {
  background: "rgba(255,255,255,0.08)",
  border: "1px solid rgba(255,255,255,0.12)",
  borderRadius: 14,
  padding: 16,
};
