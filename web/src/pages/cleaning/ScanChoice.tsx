import { Clock, Search, Trash2, type LucideIcon } from "lucide-react";
import { class_names } from "../../shell/class_names";

interface Card {
  icon: LucideIcon;
  title: string;
  line: string;
  bullets: string[];
  duration: string;
  button: string;
  /** The button's fill and its fill under the pointer. */
  colours: string;
  onRun: () => void;
}

function ChoiceCard({ card }: { card: Card }) {
  const Icon = card.icon;
  return (
    <div className="flex flex-1 flex-col rounded-2xl border border-white/20 bg-white/10 p-6 backdrop-blur">
      <div className="flex items-center gap-3">
        <span className="flex size-11 items-center justify-center rounded-xl bg-white/15">
          <Icon size={22} />
        </span>
        <div>
          <h3 className="text-lg font-semibold">{card.title}</h3>
          <p className="text-sm text-white/80">{card.line}</p>
        </div>
      </div>
      <ul className="mt-4 flex-1 space-y-1 text-sm text-white/90">
        {card.bullets.map((b) => (
          <li key={b}>• {b}</li>
        ))}
      </ul>
      <span className="mt-4 inline-flex w-fit items-center gap-1 rounded-full bg-white/15 px-3 py-1 text-xs">
        <Clock size={12} /> {card.duration}
      </span>
      <button
        type="button"
        onClick={card.onRun}
        className={class_names(
          "mt-4 w-full rounded-lg py-2.5 text-sm font-semibold text-white transition-colors",
          card.colours,
        )}
      >
        {card.button}
      </button>
    </div>
  );
}

/** The two scan kinds side by side. */
export function ScanChoice({ onQuick, onFull }: { onQuick: () => void; onFull: () => void }) {
  const cards: Card[] = [
    {
      icon: Trash2,
      title: "Quick Scan",
      line: "Fast scan of common locations",
      bullets: ["Downloads folder", "Desktop", "Recycle Bin", "Temp files"],
      duration: "~30 seconds",
      button: "Run quick scan",
      colours: "bg-brand-green hover:bg-[#19b269]",
      onRun: onQuick,
    },
    {
      icon: Search,
      title: "Full Scan",
      line: "Complete system analysis",
      bullets: ["Everything in Quick Scan", "Documents, Music & Videos", "System & AppData"],
      duration: "~2-5 minutes",
      button: "Run full scan",
      colours: "bg-[#2563eb] hover:bg-[#1d4fd8]",
      onRun: onFull,
    },
  ];
  return (
    <div className="flex gap-6">
      {cards.map((c) => (
        <ChoiceCard key={c.title} card={c} />
      ))}
    </div>
  );
}
