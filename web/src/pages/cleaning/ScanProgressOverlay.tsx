// The scan progress card over the main window's content area; the agent page shows it too.
import { shown_percent } from "./cleaning_model";

export interface ScanProgressOverlayProps {
  progress: number;
  status: string;
  onStop?: () => void;
}

export function ScanProgressOverlay({ progress, status, onStop }: ScanProgressOverlayProps) {
  const percent = shown_percent(progress);
  return (
    <div
      data-testid="scan-progress"
      className="fixed top-12 right-0 bottom-0 left-[224px] z-40 flex items-center justify-center bg-brand-diagonal text-white"
    >
      <div className="flex w-[480px] flex-col items-center rounded-2xl border border-white/20 bg-white/10 p-10 text-center shadow-xl backdrop-blur">
        <img
          src="/tovra-logo-color-256.png"
          alt=""
          width={80}
          height={80}
          draggable={false}
          className="animate-scan-pulse"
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
              className="h-full rounded-full bg-brand-sweep transition-[width] duration-400 ease-[ease]"
              style={{ width: `${String(percent)}%` }}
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
            className="mt-6 rounded-lg bg-danger px-6 py-2 text-sm font-semibold text-white hover:brightness-110"
          >
            Stop Scan
          </button>
        )}
      </div>
    </div>
  );
}
