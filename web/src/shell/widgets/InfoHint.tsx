import { Info } from "lucide-react";
import { useState } from "react";
import { class_names } from "../class_names";

/** An info icon that explains itself in a small box while the pointer is over it. */
export function InfoHint({ text }: { text: string }) {
  const [shown, setShown] = useState(false);
  return (
    <span
      className="relative inline-flex cursor-help align-top"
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
        className={class_names(
          "pointer-events-none absolute top-[calc(100%+6px)] left-1/2 z-50 w-max max-w-[240px] -translate-x-1/2 rounded-[6px] bg-black/90 px-3 py-2 text-[12px]/[1.4] whitespace-normal text-white transition-opacity duration-150",
          shown ? "opacity-100" : "opacity-0",
        )}
      >
        {text}
      </span>
    </span>
  );
}
