import { RefreshCw } from "lucide-react";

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
      className="inline-flex items-center gap-1.5 text-white enabled:hover:brightness-110"
      style={{
        padding: "6px 12px",
        borderRadius: 8,
        fontSize: 12,
        fontWeight: 500,
        background: "linear-gradient(135deg, #0914C1, #1ECB77)",
        opacity: off ? 0.6 : 1,
        cursor: off ? "not-allowed" : "pointer",
      }}
    >
      <RefreshCw
        size={12}
        style={{ animation: refreshing ? "tovra-refresh-spin 1s linear infinite" : undefined }}
      />
      Refresh
    </button>
  );
}
