import { Power, TriangleAlert } from "lucide-react";
import { useState } from "react";
import { LeafIcon } from "../../shell/widgets/LeafIcon";
import { LoadingScreen } from "../../shell/widgets/LoadingScreen";
import { RefreshButton } from "../../shell/widgets/RefreshButton";
import { DetailSections } from "./DetailSections";
import { DeviceHealthCard } from "./DeviceHealthCard";
import { HardwareCards } from "./HardwareCards";
import { HealthScoreCard } from "./HealthScoreCard";
import { failure_text, long_uptime } from "./system_figures";
import { useSystemData } from "./use_system_data";
import { host } from "../../shell/host_commands";

const title = "System Energy Monitor";
const amber = "#f59e0b";

function ShutdownDialog({ onCancel, onConfirm }: { onCancel: () => void; onConfirm: () => void }) {
  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-labelledby="shutdown-heading"
      style={{
        position: "fixed",
        inset: 0,
        zIndex: 100,
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        background: "rgba(0,0,0,0.55)",
        backdropFilter: "blur(4px)",
      }}
    >
      <div
        style={{
          width: 400,
          maxWidth: "90%",
          background: "#0b1437",
          border: "1px solid rgba(255,255,255,0.15)",
          borderRadius: 16,
          padding: 24,
          textAlign: "center",
          boxShadow: "0 20px 50px rgba(0,0,0,0.5)",
        }}
      >
        <Power size={36} color={amber} style={{ margin: "0 auto 12px" }} />
        <h2 id="shutdown-heading" style={{ fontSize: 20, fontWeight: 700, marginBottom: 8 }}>
          Shut Down Device
        </h2>
        <p style={{ fontSize: 14, color: "rgba(255,255,255,0.75)", marginBottom: 20 }}>
          This will fully shut down your device (not hibernate). Save all work before continuing.
        </p>
        <div style={{ display: "flex", gap: 12, justifyContent: "center" }}>
          <button
            type="button"
            onClick={onCancel}
            style={{
              padding: "8px 18px",
              borderRadius: 8,
              border: "1px solid rgba(255,255,255,0.3)",
              cursor: "pointer",
            }}
          >
            Cancel
          </button>
          <button
            type="button"
            onClick={onConfirm}
            style={{
              padding: "8px 18px",
              borderRadius: 8,
              background: amber,
              color: "black",
              fontWeight: 700,
              cursor: "pointer",
            }}
          >
            Shut Down
          </button>
        </div>
      </div>
    </div>
  );
}

function LongUptimeBanner({ days, onShutdown }: { days: number; onShutdown: () => void }) {
  return (
    <div
      data-testid="long-uptime"
      style={{
        display: "flex",
        alignItems: "center",
        gap: 14,
        padding: 16,
        borderRadius: 12,
        border: `1px solid ${amber}`,
        background: "rgba(245,158,11,0.12)",
        color: amber,
      }}
    >
      <TriangleAlert size={22} style={{ flexShrink: 0 }} />
      <p style={{ flex: 1, fontSize: 14 }}>
        Your device has been running for {days} days without a full shutdown. Windows often uses
        Fast Startup (hibernate) instead of fully shutting down. A full restart clears memory and
        improves performance.
      </p>
      <button
        type="button"
        onClick={onShutdown}
        style={{
          border: `1px solid ${amber}`,
          color: amber,
          borderRadius: 8,
          padding: "6px 14px",
          fontWeight: 600,
          whiteSpace: "nowrap",
          cursor: "pointer",
        }}
      >
        Full Shutdown
      </button>
    </div>
  );
}

/** The "system" tab: health score, hardware cards, detail sections and device health. */
export function SystemPage() {
  const { values, refresh, show_error } = useSystemData();
  const [dialog, setDialog] = useState(false);

  if (!values.ready) return <LoadingScreen title={title} message="Loading system data..." />;

  const shut_down = () => {
    host.shutdown_computer().then(
      () => {
        setDialog(false);
      },
      (reason: unknown) => {
        show_error(failure_text(reason, "Shutdown failed"));
        setDialog(false);
      },
    );
  };

  const days = long_uptime(values.metrics?.uptime_seconds);
  return (
    <div
      data-testid="system-page"
      style={{ padding: 32, color: "white", display: "grid", gap: 20 }}
    >
      <header style={{ display: "flex", alignItems: "flex-start", gap: 16 }}>
        <div style={{ flex: 1 }}>
          <h1
            style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 24, fontWeight: 600 }}
          >
            <LeafIcon size={20} />
            {title}
          </h1>
          <p style={{ fontSize: 14, color: "rgba(255,255,255,0.7)" }}>
            Real-time hardware metrics and energy consumption
          </p>
        </div>
        <div style={{ display: "flex", alignItems: "center", gap: 12 }}>
          {values.last_updated && (
            <span
              data-testid="last-updated"
              style={{ fontSize: 12, color: "rgba(255,255,255,0.7)" }}
            >
              Last updated:{" "}
              {values.last_updated.toLocaleTimeString([], { hour: "numeric", minute: "2-digit" })}
            </span>
          )}
          <RefreshButton onClick={refresh} refreshing={values.refreshing} />
        </div>
      </header>
      {values.error !== null && (
        <div
          role="alert"
          style={{
            display: "flex",
            alignItems: "center",
            gap: 10,
            padding: "12px 16px",
            borderRadius: 12,
            background: "rgba(239,68,68,0.18)",
            border: "1px solid rgba(239,68,68,0.4)",
            color: "#fecaca",
          }}
        >
          <TriangleAlert size={18} color="#ef4444" />
          {values.error}
        </div>
      )}
      {values.metrics && values.score && (
        <HealthScoreCard metrics={values.metrics} score={values.score} />
      )}
      <HardwareCards values={values} />
      {days !== null && (
        <LongUptimeBanner
          days={days}
          onShutdown={() => {
            setDialog(true);
          }}
        />
      )}
      <DetailSections values={values} />
      <DeviceHealthCard gpu={values.gpu} />
      {dialog && (
        <ShutdownDialog
          onCancel={() => {
            setDialog(false);
          }}
          onConfirm={shut_down}
        />
      )}
    </div>
  );
}
