import { Info } from "lucide-react";
import { useState, type CSSProperties, type ReactNode } from "react";
import { usage_bar_fill, type Tone } from "./system_figures";
import { useFill } from "./use_fill_motion";

const badge_colors: Record<Tone, { color: string; background: string }> = {
  healthy: { color: "#0b1437", background: "#1ECB77" },
  warning: { color: "#FFFFFF", background: "#F59E0B" },
  critical: { color: "#FFFFFF", background: "#EF4444" },
};

/** A rounded pill naming a band. */
export function BandBadge({ text, tone }: { text: string; tone: Tone }) {
  return (
    <span
      data-tone={tone}
      style={{
        ...badge_colors[tone],
        display: "inline-block",
        padding: "2px 10px",
        borderRadius: 999,
        fontSize: 11,
        fontWeight: 700,
        whiteSpace: "nowrap",
      }}
    >
      {text}
    </span>
  );
}

export interface UsageBarProps {
  percent: number;
  warning?: number | null;
  critical?: number | null;
  color?: string | null;
  label?: string;
}

/** A thin track whose fill follows a percentage. */
export function UsageBar({ percent, warning, critical, color, label }: UsageBarProps) {
  const p = Number.isFinite(percent) ? Math.max(0, percent) : 0;
  const fill = usage_bar_fill(p, warning, critical, color);
  const drawn = useFill(p);
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.min(p, 100)}
      style={{
        height: 6,
        borderRadius: 999,
        background: "rgba(255,255,255,0.15)",
        overflow: "hidden",
      }}
    >
      <div
        data-fill={fill}
        style={{
          ...drawn,
          height: "100%",
          borderRadius: 999,
          background: fill,
        }}
      />
    </div>
  );
}

/** An info sign whose text floats above it while the pointer rests on it. */
export function InfoTip({ text, children }: { text: string; children?: ReactNode }) {
  const [shown, setShown] = useState(false);
  return (
    <span
      style={{ position: "relative", display: "inline-flex", verticalAlign: "middle" }}
      onMouseEnter={() => {
        setShown(true);
      }}
      onMouseLeave={() => {
        setShown(false);
      }}
    >
      {children ?? (
        <Info
          size={13}
          color="rgba(255,255,255,0.6)"
          aria-label={text}
          style={{ cursor: "help" }}
        />
      )}
      {shown && (
        <span role="tooltip" style={tip_box}>
          {text}
        </span>
      )}
    </span>
  );
}

const tip_box: CSSProperties = {
  position: "absolute",
  bottom: "calc(100% + 6px)",
  left: "50%",
  transform: "translateX(-50%)",
  background: "rgba(11,20,55,0.97)",
  color: "white",
  fontSize: 12,
  fontWeight: 400,
  lineHeight: 1.45,
  padding: "8px 12px",
  borderRadius: 8,
  width: "max-content",
  maxWidth: 280,
  whiteSpace: "normal",
  textAlign: "left",
  pointerEvents: "none",
  boxShadow: "0 6px 20px rgba(0,0,0,0.35)",
  zIndex: 60,
};

export { SectionHeading } from "../../shell/widgets/SectionHeading";
