import { Info } from "lucide-react";
import { useState } from "react";

/** An info icon that explains itself in a small box while the pointer is over it. */
export function InfoHint({ text }: { text: string }) {
  const [shown, setShown] = useState(false);
  return (
    <span
      style={{ position: "relative", display: "inline-flex", verticalAlign: "top", cursor: "help" }}
      onMouseEnter={() => {
        setShown(true);
      }}
      onMouseLeave={() => {
        setShown(false);
      }}
    >
      <Info size={12} color="rgba(255,255,255,0.6)" aria-label={text} />
      <span
        role="tooltip"
        style={{
          position: "absolute",
          top: "calc(100% + 6px)",
          left: "50%",
          transform: "translateX(-50%)",
          background: "rgba(0,0,0,0.9)",
          color: "white",
          fontSize: 12,
          lineHeight: 1.4,
          padding: "8px 12px",
          borderRadius: 6,
          width: "max-content",
          maxWidth: 240,
          whiteSpace: "normal",
          pointerEvents: "none",
          opacity: shown ? 1 : 0,
          transition: "opacity 0.15s",
          zIndex: 50,
        }}
      >
        {text}
      </span>
    </span>
  );
}
