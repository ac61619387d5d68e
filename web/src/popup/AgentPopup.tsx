import { X } from "lucide-react";
import { useEffect, useState, type CSSProperties } from "react";
import { announce_popup_run, run_error_text } from "../shell/agent_run_relay";
import { drag_region_attribute, effective_grid_intensity, host_listen } from "../shared";
import {
  default_popup_payload,
  is_smart_alert,
  popup_co2_parts,
  popup_cost_parts,
  popup_energy_parts,
  read_popup_payload,
  type AgentPopupPayload,
  type TileParts,
} from "./popup_model";
import { host } from "../shell/host_commands";

export const popup_payload_event = "popup-payload";

function close_popup(): void {
  host.close_popup().catch(() => {
    // Nothing to show it on: the popup is the page that failed to go.
  });
}

async function open_main_at_agent(): Promise<void> {
  try {
    await host.popup_open_main_at_agent();
  } catch (error) {
    console.error("[Popup] Open Tovra failed:", error);
    close_popup();
  }
}

/**
 * Runs the agent scan and records its result once it comes, so a run started here counts in
 * the agent's history and totals like one started on the agent page. The main window's agent
 * page, which opens at the same time, follows the run through local storage and shows its
 * progress and findings. The popup is usually hidden by then; a hidden page keeps running.
 */
function scan_and_record(gPerKwh: number): void {
  const started_at = new Date().toISOString();
  announce_popup_run({ status: "running", started_at });
  host.run_agent_scan({ gridIntensityGCo2PerKwh: gPerKwh }).then(
    async (result) => {
      try {
        await host.save_agent_run({ result });
      } catch (error) {
        console.error("[Popup] save_agent_run failed:", error);
      }
      announce_popup_run({ status: "done", started_at, result });
    },
    (error: unknown) => {
      console.error("[Popup] run_agent_scan failed:", error);
      announce_popup_run({ status: "failed", started_at, error: run_error_text(error) });
    },
  );
}

async function run_agent(): Promise<void> {
  try {
    const { gPerKwh } = effective_grid_intensity();
    scan_and_record(gPerKwh);
    await host.popup_open_main_at_agent();
  } catch (error) {
    console.error("[Popup] Run Agent failed:", error);
    close_popup();
  }
}

const green = "#1ECB77";
const green_hover = "#19b269";

const card: CSSProperties = {
  boxSizing: "border-box",
  width: "100%",
  height: "100%",
  display: "flex",
  flexDirection: "column",
  padding: "12px 16px 10px",
  borderRadius: 16,
  background: "linear-gradient(135deg, #0914C1 0%, #1ECB77 100%)",
  boxShadow: "0 8px 24px rgba(0, 0, 0, 0.25)",
  color: "white",
  userSelect: "none",
  WebkitUserSelect: "none",
  overflow: "hidden",
};

// Texts beyond their second line are cut off, so the buttons always stay in the window.
function two_lines(line_px: number): CSSProperties {
  return {
    flexShrink: 0,
    lineHeight: `${line_px}px`,
    maxHeight: 2 * line_px,
    overflow: "hidden",
    overflowWrap: "anywhere",
  };
}

const text_button: CSSProperties = {
  background: "none",
  border: "none",
  padding: "2px 4px",
  color: "rgba(255, 255, 255, 0.85)",
  fontSize: 12,
  fontFamily: "inherit",
  cursor: "pointer",
};

// Long figures ("€1234.50") get a smaller type so they stay inside their third of the card.
function value_size(value: string): number {
  if (value.length <= 6) return 16;
  if (value.length <= 8) return 14;
  return 12;
}

function Tile({ parts, testid }: { parts: TileParts; testid: string }) {
  return (
    <div
      data-testid={testid}
      style={{
        minWidth: 0,
        padding: "6px 4px",
        borderRadius: 10,
        background: "rgba(255, 255, 255, 0.16)",
        textAlign: "center",
      }}
    >
      <div
        style={{
          fontSize: value_size(parts.value),
          fontWeight: 700,
          lineHeight: "20px",
          whiteSpace: "nowrap",
        }}
      >
        {parts.value}
      </div>
      <div style={{ fontSize: 11, lineHeight: "14px", opacity: 0.8 }}>{parts.unit}</div>
    </div>
  );
}

// The popup has no stylesheet, so pointer-over looks come from state.
function useHover(): [boolean, { onMouseEnter: () => void; onMouseLeave: () => void }] {
  const [hover, setHover] = useState(false);
  return [
    hover,
    {
      onMouseEnter: () => {
        setHover(true);
      },
      onMouseLeave: () => {
        setHover(false);
      },
    },
  ];
}

function CloseButton() {
  const [hover, hover_handlers] = useHover();
  return (
    <button
      type="button"
      aria-label="Close"
      onClick={close_popup}
      {...hover_handlers}
      style={{
        display: "flex",
        marginLeft: "auto",
        padding: 2,
        background: "none",
        border: "none",
        cursor: "pointer",
        color: hover ? "white" : "rgba(255, 255, 255, 0.6)",
      }}
    >
      <X size={16} />
    </button>
  );
}

function MainButton({ label, onClick }: { label: string; onClick: () => void }) {
  const [hover, hover_handlers] = useHover();
  return (
    <button
      type="button"
      onClick={onClick}
      {...hover_handlers}
      style={{
        flexShrink: 0,
        width: "100%",
        height: 36,
        border: "none",
        borderRadius: 10,
        background: hover ? green_hover : green,
        color: "white",
        fontSize: 14,
        fontWeight: 700,
        fontFamily: "inherit",
        cursor: "pointer",
      }}
    >
      {label}
    </button>
  );
}

/** The agent's card in the popup window: the host's latest payload and three ways out. */
export function AgentPopup() {
  const [payload, setPayload] = useState<AgentPopupPayload>(default_popup_payload);

  useEffect(() => {
    let unlisten: (() => Promise<void>) | null = null;
    let gone = false;
    host_listen(popup_payload_event, (message) => {
      setPayload(read_popup_payload(message.payload));
    }).then(
      (stop) => {
        if (gone) void stop().catch(() => undefined);
        else unlisten = stop;
      },
      (error: unknown) => {
        console.error("[Popup] listen failed:", error);
      },
    );
    return () => {
      gone = true;
      if (unlisten !== null) void unlisten().catch(() => undefined);
    };
  }, []);

  const alert = is_smart_alert(payload);
  const drag = { [drag_region_attribute]: "" };
  const open = () => {
    void open_main_at_agent();
  };

  return (
    <div
      data-testid="popup-card"
      data-mode={alert ? "smart_alert" : "daily_summary"}
      {...drag}
      style={card}
    >
      <header
        {...drag}
        style={{ display: "flex", flexShrink: 0, alignItems: "center", gap: 8, height: 24 }}
      >
        <img src="/tovra-logo-v9-white-32.png" alt="" width={22} height={22} draggable={false} />
        <span style={{ fontSize: 14, fontWeight: 700 }}>Tovra</span>
        <CloseButton />
      </header>
      <div
        data-testid="popup-title"
        style={{
          ...two_lines(21),
          marginTop: 6,
          fontSize: 17,
          fontWeight: 700,
        }}
      >
        {payload.title}
      </div>
      <div
        data-testid="popup-body"
        style={{
          ...two_lines(18),
          marginTop: 2,
          fontSize: 13,
          opacity: 0.9,
          whiteSpace: "pre-line",
        }}
      >
        {payload.body}
      </div>
      {!alert && (
        <div
          data-testid="popup-tiles"
          style={{
            display: "grid",
            gridTemplateColumns: "repeat(3, 1fr)",
            flexShrink: 0,
            gap: 6,
            marginTop: 10,
          }}
        >
          <Tile parts={popup_co2_parts(payload.co2_g)} testid="popup-tile-co2" />
          <Tile parts={popup_energy_parts(payload.energy_wh)} testid="popup-tile-energy" />
          <Tile parts={popup_cost_parts(payload.annual_cost_eur)} testid="popup-tile-cost" />
        </div>
      )}
      <div style={{ flex: 1, minHeight: 6 }} />
      <MainButton
        label={alert ? "Open Tovra" : "Run Agent"}
        onClick={
          alert
            ? open
            : () => {
                void run_agent();
              }
        }
      />
      <footer
        data-testid="popup-footer"
        style={{
          display: "flex",
          justifyContent: "center",
          alignItems: "center",
          gap: 4,
          marginTop: 4,
        }}
      >
        {!alert && (
          <>
            <button type="button" style={text_button} onClick={open}>
              Open Tovra
            </button>
            <span style={{ fontSize: 12, opacity: 0.5 }}>·</span>
          </>
        )}
        <button type="button" style={text_button} onClick={close_popup}>
          Dismiss
        </button>
      </footer>
    </div>
  );
}
