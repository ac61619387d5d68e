import type { CSSProperties } from "react";

/** The agent page's translucent cards. */
export const glass: CSSProperties = {
  background: "rgba(255,255,255,0.1)",
  border: "1px solid rgba(255,255,255,0.18)",
  borderRadius: 16,
  padding: 20,
  backdropFilter: "blur(8px)",
};

export const brand_blue = "#0914C1";
export const brand_green = "#1ECB77";

export const heading: CSSProperties = {
  margin: "28px 0 12px",
  fontSize: 18,
  fontWeight: 700,
};
