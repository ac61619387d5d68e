// The scan progress card over the main window's content area; the agent page shows it too.
import { shown_percent } from "./cleaning_model";

export interface ScanProgressOverlayProps {
  progress: number;
  status: string;
  onStop?: () => void;
}

const pulse_css =
  "@keyframes tovra-scan-pulse{0%,100%{transform:scale(1)}50%{transform:scale(1.1)}}";

export function ScanProgressOverlay({ progress, status, onStop }: ScanProgressOverlayProps) {
  const percent = shown_percent(progress);
  return (
    <div
      data-testid="scan-progress"
      className="fixed z-40 flex items-center justify-center text-white"
      style={{
        left: 224,
        top: 48,
        right: 0,
        bottom: 0,
        background: "linear-gradient(135deg, #0914C1, #1ECB77)",
      }}
    >
      <style>{pulse_css}</style>
      <div
        className="flex flex-col items-center rounded-2xl border border-white/20 bg-white/10 p-10 text-center shadow-xl backdrop-blur"
        style={{ width: 480 }}
      >
        <img
          src="/tovra-logo-color-256.png"
          alt=""
          width={80}
          height={80}
          draggable={false}
          style={{ animation: "tovra-scan-pulse 1.5s ease-in-out infinite" }}
        />
        <h2 className="mt-5 text-2xl font-bold">Scanning Your Device...</h2>
        <p className="mt-1 text-sm text-white/80">
          Analyzing files and identifying optimization opportunities
        </p>
        <div className="mt-6 w-full">
          <div className="mb-2 flex justify-between text-sm font-medium">
            <span>Scan Progress</span>
            <span data-testid="scan-percent">{`${String(percent)}%`}</span>
          </div>
          <div className="h-3 w-full overflow-hidden rounded-full bg-white/20">
            <div
              className="h-full rounded-full"
              style={{
                width: `${String(percent)}%`,
                background: "linear-gradient(90deg, #0914C1, #1ECB77)",
                transition: "width 0.4s ease",
              }}
            />
          </div>
          <p className="mt-3 text-sm text-white/90" data-testid="scan-status">
            {status === "" ? "Preparing scan..." : status}
          </p>
        </div>
        {onStop && (
          <button
            type="button"
            onClick={onStop}
            className="mt-6 rounded-lg px-6 py-2 text-sm font-semibold text-white hover:brightness-110"
            style={{ background: "#EF4444" }}
          >
            Stop Scan
          </button>
        )}
      </div>
    </div>
  );
}
