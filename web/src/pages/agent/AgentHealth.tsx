// The agent's recommendation tile with the run button, the system-health card of the latest
// findings, and the restart confirmation.
import { useEffect, useRef, useState } from "react";
import { class_names } from "../../shell/class_names";
import { createPortal } from "react-dom";
import { dispatch_window_event, window_events } from "../../shell/window_events";
import {
  agent_recommendations,
  health_tiles,
  run_error_text,
  tile_line_1,
  type AgentRecommendation,
} from "./agent_model";
import type { AgentSystemSummary, DailySummaryPreview } from "./agent_records";
import { host } from "../../shell/host_commands";

export interface AgentPreviewTileProps {
  onRun: () => void;
  scanning: boolean;
  hasLatest: boolean;
  /** The findings still pending on the page, or null without a run's findings. */
  pending: number | null;
  refreshKey: string;
  onReview: () => void;
}

export function AgentPreviewTile({
  onRun,
  scanning,
  hasLatest,
  pending,
  refreshKey,
  onReview,
}: AgentPreviewTileProps) {
  const [preview, setPreview] = useState<DailySummaryPreview | null>(null);
  const request = useRef(0);

  useEffect(() => {
    const id = ++request.current;
    host.agent_daily_preview().then(
      (answer) => {
        if (request.current === id) setPreview(answer);
      },
      (error: unknown) => {
        console.error("[Agent] agent_daily_preview failed:", error);
      },
    );
    return () => {
      // A later request, or the tile's end, makes this answer stale.
      request.current += 1;
    };
  }, [refreshKey]);

  const kind = preview?.kind ?? "first_run";
  const line_1 = tile_line_1(preview?.tile_line_1 ?? "Ready when you are", kind, pending);
  const line_2 = preview?.tile_line_2 ?? "Run your first scan to see what I can find.";
  const show_run = kind !== "all_clear";
  const show_review = kind === "ready" && hasLatest;

  return (
    <div data-testid="preview-tile" className="glass-panel flex min-w-0 flex-col">
      <div className="text-xs font-semibold tracking-wide text-white/70 uppercase">
        Agent's recommendation
      </div>
      <div className="mt-2 text-lg leading-snug font-bold" data-testid="preview-line-1">
        {line_1}
      </div>
      <div className="mt-1 text-sm text-white/80" data-testid="preview-line-2">
        {line_2}
      </div>
      {(show_run || show_review) && (
        <div className="mt-auto flex items-center gap-4 pt-4">
          {show_run && (
            <button
              type="button"
              onClick={onRun}
              disabled={scanning}
              className="rounded-lg bg-brand-blue px-4 py-2 text-sm font-semibold text-white hover:brightness-110 disabled:opacity-70"
            >
              {scanning ? "Scanning..." : "Run Agent"}
            </button>
          )}
          {show_review && (
            <button
              type="button"
              onClick={onReview}
              className="text-sm text-white underline underline-offset-2"
            >
              Review findings
            </button>
          )}
        </div>
      )}
    </div>
  );
}

export function AgentSummaryCard({
  summary,
  onFocusProcesses,
}: {
  summary: AgentSystemSummary;
  onFocusProcesses: () => void;
}) {
  const [restarting, setRestarting] = useState(false);
  const list = agent_recommendations(summary);
  const healthy = summary.overall_health === "good" || list.length === 0;

  const act = (r: AgentRecommendation) => {
    if (r.action.kind === "navigate") dispatch_window_event(window_events.navigateTo, r.action.tab);
    else if (r.action.kind === "focus_processes") onFocusProcesses();
    else setRestarting(true);
  };

  return (
    <div data-testid="summary-card">
      <div className="grid grid-cols-[repeat(auto-fill,minmax(120px,1fr))] gap-2">
        {health_tiles(summary).map((tile) => (
          <div
            key={tile.label}
            data-testid="health-tile"
            className="rounded-xl bg-white/8 px-3 py-2.5"
          >
            <div className="text-[11px] font-semibold tracking-wide text-white/65 uppercase">
              {tile.label}
            </div>
            <div className="text-lg font-bold">{tile.value}</div>
          </div>
        ))}
      </div>
      <h4 className="mt-4 mb-2 text-sm font-semibold">Recommendations</h4>
      {healthy ? (
        <div className="rounded-xl bg-white/8 p-3">
          <div className="text-sm font-semibold">All systems healthy</div>
          <div className="text-xs text-white/75">No action needed right now</div>
        </div>
      ) : (
        <div className="flex flex-col gap-2">
          {list.map((r) => (
            <div
              key={r.key}
              data-testid="recommendation"
              className="flex items-center gap-3 rounded-xl bg-white/8 p-3"
            >
              <div className="min-w-0 flex-1">
                <div className="text-sm font-semibold">{r.title}</div>
                <div className="text-xs text-white/75">{r.reason}</div>
              </div>
              <button
                type="button"
                onClick={() => {
                  act(r);
                }}
                className={class_names(
                  "shrink-0 rounded-lg px-3 py-1.5 text-xs font-semibold text-white hover:brightness-110",
                  r.action.kind === "restart" ? "bg-brand-green" : "bg-brand-blue",
                )}
              >
                {r.actionLabel}
              </button>
            </div>
          ))}
        </div>
      )}
      {restarting && (
        <RestartDialog
          onClose={() => {
            setRestarting(false);
          }}
        />
      )}
    </div>
  );
}

export function RestartDialog({ onClose }: { onClose: () => void }) {
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    const on_key = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    window.addEventListener("keydown", on_key);
    return () => {
      window.removeEventListener("keydown", on_key);
    };
  }, [onClose]);

  const restart = async () => {
    setError(null);
    setBusy(true);
    try {
      await host.restart_system();
    } catch (reason) {
      setError(run_error_text(reason));
      setBusy(false);
    }
  };

  // On the document's body: a blurred card around it would otherwise hold the fixed layer.
  return createPortal(
    <div
      data-testid="restart-layer"
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50"
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="restart-title"
        className="flex w-[380px] max-w-[92vw] flex-col items-center rounded-2xl bg-brand-diagonal p-6 text-center text-white shadow-xl"
      >
        <img src="/tovra-logo-v9-white-32.png" alt="" width={32} height={32} draggable={false} />
        <h2 id="restart-title" className="mt-3 text-xl font-bold">
          Restart Your PC
        </h2>
        <p className="mt-2 text-sm text-white/90">
          Tovra will restart your PC immediately. Save any open work before continuing.
        </p>
        <button
          type="button"
          disabled={busy}
          onClick={() => {
            void restart();
          }}
          className={`mt-5 w-full rounded-lg py-2.5 text-sm font-semibold text-white ${busy ? "bg-[#19b269]" : "bg-brand-green"}`}
        >
          {busy ? "Restarting..." : "Restart now"}
        </button>
        <button type="button" onClick={onClose} className="mt-2 text-sm text-white/85">
          Cancel
        </button>
        {error !== null && (
          <div
            role="alert"
            className="mt-3 w-full rounded-lg bg-black/25 px-2.5 py-2 text-left text-xs"
          >
            {error}
          </div>
        )}
      </div>
    </div>,
    document.body,
  );
}
