import { RefreshCw } from "lucide-react";
import { class_names } from "../class_names";

export interface RefreshButtonProps {
  onClick: () => void;
  refreshing?: boolean;
  disabled?: boolean;
  tooltip?: string;
}

export function RefreshButton({
  onClick,
  refreshing = false,
  disabled = false,
  tooltip = "Refresh",
}: RefreshButtonProps) {
  const off = disabled || refreshing;
  return (
    <button
      type="button"
      title={tooltip}
      disabled={off}
      onClick={onClick}
      className={class_names(
        "inline-flex items-center gap-1.5 rounded-[8px] bg-brand-diagonal px-3 py-1.5 text-[12px] font-medium text-white enabled:hover:brightness-110",
        off ? "cursor-not-allowed opacity-60" : "cursor-pointer",
      )}
    >
      <RefreshCw size={12} className={refreshing ? "animate-refresh-spin" : undefined} />
      Refresh
    </button>
  );
}
