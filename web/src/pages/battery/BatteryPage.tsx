import {
  BatteryWarning,
  Cpu,
  Fan,
  HardDrive,
  Info,
  MemoryStick,
  Monitor,
  Wifi,
} from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { format_price } from "../../model/prices";
import { LeafIcon } from "../../shell/widgets/LeafIcon";
import { LoadingScreen } from "../../shell/widgets/LoadingScreen";
import { finite, type LiveMetrics, type LiveProcess } from "../../shell/host_records";
import { SectionHeading } from "../../shell/widgets/SectionHeading";
import {
  battery_present,
  charge_color,
  charge_cost,
  charge_rates,
  component_power_estimate,
  cycles_color,
  cycles_tip,
  forecast,
  health_color,
  health_tip,
  power_mode_notes,
  power_mode_options,
  startup_tip,
  status_tone,
  type BatteryReport,
  type ComponentIcon,
  type PowerMode,
} from "./battery_figures";
import { host } from "../../shell/host_commands";

const title = "Battery Energy Monitor";
const tagline = "Health, energy use, and what's draining your charge";

interface Loaded {
  report: BatteryReport | null;
  metrics: LiveMetrics | null;
  processes: LiveProcess[];
}

function checked_or<T>(value: unknown, keep: T, check: (v: unknown) => v is T): T {
  return check(value) ? value : keep;
}

const is_object = (v: unknown): v is LiveMetrics =>
  v !== null && typeof v === "object" && !Array.isArray(v);
const is_list = (v: unknown): v is LiveProcess[] => Array.isArray(v);

const status_badge_colors = {
  healthy: { color: "#0b1437", background: "#1ECB77" },
  warning: { color: "#0b1437", background: "#fbbf24" },
} as const;

function StatusBadge({ status }: { status: string }) {
  return (
    <span
      data-testid="battery-status"
      style={{
        ...status_badge_colors[status_tone(status)],
        padding: "2px 10px",
        borderRadius: 999,
        fontSize: 12,
        fontWeight: 700,
      }}
    >
      {status}
    </span>
  );
}

function Title({ status }: { status?: string | null }) {
  return (
    <div>
      <h1 style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 24, fontWeight: 600 }}>
        <LeafIcon size={20} />
        {title}
        {status && <StatusBadge status={status} />}
      </h1>
      <p style={{ fontSize: 14, color: "rgba(255,255,255,0.7)" }}>{tagline}</p>
    </div>
  );
}

type Tip = "health" | "cycles" | null;

function TipSign({
  which,
  text,
  open,
  setOpen,
}: {
  which: Tip;
  text: string;
  open: Tip;
  setOpen: (t: Tip) => void;
}) {
  return (
    <span
      style={{ position: "relative", cursor: "help", color: "rgba(255,255,255,0.6)" }}
      onMouseEnter={() => {
        setOpen(which);
      }}
      onMouseLeave={() => {
        setOpen(null);
      }}
    >
      <Info size={13} aria-label="ⓘ" style={{ display: "inline", verticalAlign: "-2px" }} />
      {open === which && (
        <span
          role="tooltip"
          style={{
            position: "absolute",
            bottom: "calc(100% + 6px)",
            left: "50%",
            transform: "translateX(-50%)",
            width: 240,
            background: "rgba(11,20,55,0.97)",
            color: "white",
            fontSize: 12,
            lineHeight: 1.45,
            padding: "8px 12px",
            borderRadius: 8,
            zIndex: 60,
            pointerEvents: "none",
          }}
        >
          {text}
        </span>
      )}
    </span>
  );
}

function Figure({
  label,
  tip,
  value,
  color,
  caption,
}: {
  label: ReactNode;
  tip?: ReactNode;
  value: string;
  color: string;
  caption: string;
}) {
  return (
    <div className="glass-panel flex-1">
      <div style={{ display: "flex", gap: 6, fontSize: 14, fontWeight: 600 }}>
        {label}
        {tip}
      </div>
      <div data-testid="battery-figure" style={{ fontSize: 34, fontWeight: 800, color }}>
        {value}
      </div>
      <div style={{ fontSize: 12, color: "rgba(255,255,255,0.6)" }}>{caption}</div>
    </div>
  );
}

/** A battery figure in its colour, or "Unknown" in white when the report lacks it. */
function figure(
  value: number | null | undefined,
  text: (v: number) => string,
  color: (v: number) => string,
) {
  const v = finite(value);
  return v === null ? { value: "Unknown", color: "white" } : { value: text(v), color: color(v) };
}

const component_icons: Record<ComponentIcon, ReactNode> = {
  cpu: <Cpu size={18} />,
  memory: <MemoryStick size={18} />,
  drive: <HardDrive size={18} />,
  display: <Monitor size={18} />,
  wifi: <Wifi size={18} />,
  fan: <Fan size={18} />,
};

function Tile({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div data-testid="tile" className="glass-panel flex-1 text-center">
      <div style={{ fontSize: 12, color: "rgba(255,255,255,0.65)", marginBottom: 6 }}>{label}</div>
      {children}
    </div>
  );
}

function PowerModes({
  mode,
  switching,
  choose,
}: {
  mode: string;
  switching: boolean;
  choose: (m: PowerMode) => void;
}) {
  const note = power_mode_notes[mode];
  return (
    <section>
      <SectionHeading
        title="Power Mode"
        line="Switch between power modes to balance performance and battery life"
      />
      <div style={{ display: "flex", gap: 12 }}>
        {power_mode_options.map((o) => {
          const current = o.mode === mode;
          return (
            <button
              key={o.mode}
              type="button"
              aria-pressed={current}
              disabled={switching}
              onClick={() => {
                choose(o.mode);
              }}
              style={{
                flex: 1,
                // A button centres its content; the cards line up from the top instead.
                display: "flex",
                flexDirection: "column",
                justifyContent: "flex-start",
                textAlign: "left",
                padding: 16,
                borderRadius: 14,
                border: current ? "2px solid #1ECB77" : "2px solid rgba(255,255,255,0.15)",
                background: current ? "rgba(30,203,119,0.15)" : "rgba(255,255,255,0.08)",
                opacity: switching && !current ? 0.6 : 1,
                cursor: switching ? "not-allowed" : "pointer",
              }}
            >
              <div style={{ fontSize: 22 }}>{o.emoji}</div>
              <div style={{ fontWeight: 700, marginTop: 4 }}>{o.label}</div>
              <div style={{ fontSize: 12, color: "rgba(255,255,255,0.7)", marginTop: 4 }}>
                {o.description}
              </div>
              {o.impact && (
                <div
                  style={{
                    fontSize: 12,
                    marginTop: 6,
                    fontWeight: 600,
                    color: current ? "#1ECB77" : "rgba(255,255,255,0.6)",
                  }}
                >
                  {o.impact}
                </div>
              )}
            </button>
          );
        })}
      </div>
      {note && (
        <p style={{ marginTop: 10, fontSize: 12, color: "rgba(255,255,255,0.7)" }}>{note}</p>
      )}
    </section>
  );
}

/** The "battery" tab: health, charge, power modes, the cost of a charge and the forecast. */
export function BatteryPage() {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [mode, setMode] = useState<string>("unknown");
  const [switching, setSwitching] = useState(false);
  const [open_tip, setOpenTip] = useState<Tip>(null);
  const shown = useRef(true);
  const busy = useRef(false);

  useEffect(() => {
    shown.current = true;
    Promise.all([
      host.get_battery_report(),
      host.get_live_system_metrics().catch(() => null),
      host.get_live_processes().catch(() => null),
      host.get_active_power_mode().catch(() => "unknown"),
    ]).then(
      ([report, metrics, processes, active]) => {
        if (!shown.current) return;
        setLoaded({
          report: report !== null && typeof report === "object" ? report : null,
          metrics: checked_or<LiveMetrics | null>(metrics, null, is_object),
          processes: checked_or<LiveProcess[]>(processes, [], is_list),
        });
        setMode(typeof active === "string" ? active : "unknown");
      },
      (reason: unknown) => {
        console.error("[Battery] fetch error:", reason);
        if (shown.current) setLoaded({ report: null, metrics: null, processes: [] });
      },
    );
    return () => {
      shown.current = false;
    };
  }, []);

  if (loaded === null) return <LoadingScreen title={title} message="Loading battery data..." />;

  const { report } = loaded;
  if (!battery_present(report)) {
    return (
      <div data-testid="battery-page" style={{ padding: 32, color: "white" }}>
        <Title />
        <div data-testid="no-battery" className="glass-panel mt-6 p-12 text-center">
          <BatteryWarning
            size={72}
            color="rgba(255,255,255,0.25)"
            style={{ margin: "0 auto 16px" }}
          />
          <div style={{ fontSize: 20, fontWeight: 700 }}>No battery detected</div>
          <div style={{ fontSize: 14, color: "rgba(255,255,255,0.7)", marginTop: 4 }}>
            This feature is designed for laptops.
          </div>
        </div>
      </div>
    );
  }

  const choose = (next: PowerMode) => {
    if (busy.current || next === mode) return;
    busy.current = true;
    setSwitching(true);
    host
      .set_power_mode({ mode: next })
      .then(
        () => {
          if (shown.current) setMode(next);
        },
        (reason: unknown) => {
          console.error("[Battery] set_power_mode failed:", reason);
        },
      )
      .finally(() => {
        busy.current = false;
        if (shown.current) setSwitching(false);
      });
  };

  const rates = charge_rates();
  const health = figure(report.health_percent, (v) => `${v.toFixed(0)}%`, health_color);
  const cycles = figure(report.cycle_count, (v) => v.toFixed(0), cycles_color);
  const charge = figure(report.charge_percent, (v) => `${v.toFixed(0)}%`, charge_color);
  const cost = charge_cost(report, rates);
  const rows = component_power_estimate(loaded.metrics);
  const f = forecast(rows, rates.kg_per_kwh);
  const tip = startup_tip(loaded.processes);
  const faint = { fontSize: 12, color: "rgba(255,255,255,0.6)" } as const;

  return (
    <div
      data-testid="battery-page"
      style={{ padding: 32, color: "white", display: "grid", gap: 24 }}
    >
      <Title status={report.status} />

      <div style={{ display: "flex", gap: 16 }}>
        <Figure
          label="Battery Health"
          tip={<TipSign which="health" text={health_tip} open={open_tip} setOpen={setOpenTip} />}
          value={health.value}
          color={health.color}
          caption="Capacity vs original design"
        />
        <Figure
          label="Charge Cycles"
          tip={<TipSign which="cycles" text={cycles_tip} open={open_tip} setOpen={setOpenTip} />}
          value={cycles.value}
          color={cycles.color}
          caption="Total charge cycles used"
        />
        <Figure
          label="Current Charge"
          value={charge.value}
          color={charge.color}
          caption="Current battery level"
        />
      </div>

      <PowerModes mode={mode} switching={switching} choose={choose} />

      <section data-testid="charge-cost">
        <SectionHeading
          title="Energy Cost Per Full Charge"
          line="What it costs the grid every time you charge from 0 to 100%"
        />
        <div style={{ display: "flex", gap: 12 }}>
          <Tile label="Energy per full charge">
            <b style={{ fontSize: 22 }}>{cost ? `${cost.kwh.toFixed(3)} kWh` : "Unknown"}</b>
          </Tile>
          <Tile label="Emissions per full charge">
            <b style={{ fontSize: 22 }}>{cost ? `${cost.grams.toFixed(1)} gCO2` : "Unknown"}</b>
          </Tile>
          <Tile label="Cost per full charge">
            <b style={{ fontSize: 22 }}>
              {cost ? format_price(cost.cost, rates.price) : "Unknown"}
            </b>
          </Tile>
        </div>
        {cost?.lifetime && (
          <div className="glass-panel mt-3">
            <div style={{ fontWeight: 700, marginBottom: 4 }}>Lifetime Consumption</div>
            <p data-testid="lifetime" style={{ fontSize: 14 }}>
              At {cost.lifetime.cycles} cycles, your battery has consumed approximately{" "}
              {cost.lifetime.kwh.toFixed(1)} kWh lifetime, equivalent to{" "}
              {cost.lifetime.kg.toFixed(1)} kgCO2.
            </p>
          </div>
        )}
      </section>

      <section data-testid="components">
        <SectionHeading
          title="What's Using Energy Right Now"
          line="Real-time power consumption breakdown by hardware component"
        />
        <div className="glass-panel grid gap-3">
          {rows.map((r) => (
            <div key={r.label} data-testid="component-row">
              <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
                {component_icons[r.icon]}
                <span style={{ fontWeight: 600 }}>{r.label}</span>
                <span
                  style={{
                    ...faint,
                    flex: 1,
                    minWidth: 0,
                    whiteSpace: "nowrap",
                    overflow: "hidden",
                    textOverflow: "ellipsis",
                  }}
                >
                  {r.detail}
                </span>
                <b data-testid="component-watts">{r.watts.toFixed(2)}W</b>
              </div>
              <div
                style={{
                  marginTop: 6,
                  height: 6,
                  borderRadius: 999,
                  background: "rgba(255,255,255,0.12)",
                  overflow: "hidden",
                }}
              >
                <div
                  style={{
                    width: `${String(f.total_watts > 0 ? (r.watts / f.total_watts) * 100 : 0)}%`,
                    height: "100%",
                    background: "linear-gradient(90deg, #0914C1, #1ECB77)",
                  }}
                />
              </div>
            </div>
          ))}
          <div
            style={{
              display: "flex",
              justifyContent: "space-between",
              borderTop: "1px solid rgba(255,255,255,0.2)",
              paddingTop: 10,
              fontWeight: 700,
            }}
          >
            <span>Total</span>
            <span data-testid="component-total">{f.total_watts.toFixed(2)}W</span>
          </div>
        </div>
      </section>

      <section data-testid="forecast">
        <SectionHeading
          title="Carbon Emissions Forecast"
          line="Projected carbon footprint at your current usage rate"
        />
        <div style={{ display: "flex", gap: 12 }}>
          <Tile label="Daily">
            <b style={{ fontSize: 24 }}>{f.grams_day.toFixed(0)}g</b>
            <div style={faint}>CO₂</div>
            <div style={faint}>{f.kwh_day.toFixed(2)} kWh</div>
          </Tile>
          <Tile label="Monthly">
            <b style={{ fontSize: 24 }}>{f.kg_month.toFixed(1)}kg</b>
            <div style={faint}>CO₂</div>
            <div style={faint}>{f.kwh_month.toFixed(1)} kWh</div>
          </Tile>
          <Tile label="Annual">
            <b style={{ fontSize: 24 }}>{f.kg_year.toFixed(1)}kg</b>
            <div style={faint}>CO₂</div>
            <div style={faint}>{Math.round(f.kwh_year).toLocaleString()} kWh</div>
          </Tile>
        </div>
        <p data-testid="forecast-basis" style={{ ...faint, marginTop: 8 }}>
          Based on your electricity grid ({(rates.kg_per_kwh * 1000).toFixed(0)} gCO₂/kWh) and
          current hardware usage
        </p>
      </section>

      {tip && (
        <div
          data-testid="startup-tip"
          style={{
            padding: 16,
            borderRadius: 12,
            background: "rgba(30,203,119,0.15)",
            border: "1px solid rgba(30,203,119,0.4)",
            fontSize: 14,
          }}
        >
          💡 Tovra tip: Disabling <b>{tip.name}</b> from startup could save approximately{" "}
          <b>{tip.watts.toFixed(2)} W</b> of continuous background draw.
        </div>
      )}
    </div>
  );
}
