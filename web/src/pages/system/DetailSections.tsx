import { Thermometer } from "lucide-react";
import { memo, type ReactNode } from "react";
import { effective_grid_intensity } from "../../model/grid_intensity";
import { format_memory } from "../../shell/format";
import { dispatch_window_event, window_events } from "../../shell/window_events";
import { useFill } from "./use_fill_motion";
import {
  consumer_bar_percent,
  core_load_color,
  downloads_to_clean,
  footprint_basis,
  high_memory_percent,
  live_footprint,
  memory_bar_color,
  memory_consumers,
  memory_percent,
  network_idle,
  process_display_name,
  reference_cpu_name,
  reference_cpu_watts,
  split_cores,
  storage_bars,
  temperature_chip_colors,
  top_cpu_process,
  traffic_text,
  type CoreGroup,
} from "./detail_figures";
import {
  as_list,
  or_zero,
  type ComponentTemperature,
  type FolderSize,
  type LiveCpu,
  type LiveMetrics,
  type LiveProcess,
  type NetworkActivity,
} from "../../shell/host_records";
import type { SystemValues } from "./use_system_data";
import { SectionHeading } from "./widgets";

const grey = "#94a3b8";
const amber = "#fbbf24";

function go_to(tab: string) {
  dispatch_window_event(window_events.navigateTo, tab);
}

function NavLink({ tab, children }: { tab: string; children: ReactNode }) {
  return (
    <button
      type="button"
      onClick={() => {
        go_to(tab);
      }}
      style={{ color: "#1ECB77", textDecoration: "underline", fontWeight: 600, cursor: "pointer" }}
    >
      {children}
    </button>
  );
}

function Bar({ percent, color, height = 8 }: { percent: number; color: string; height?: number }) {
  const drawn = useFill(percent);
  return (
    <div
      style={{
        height,
        borderRadius: 999,
        background: "rgba(255,255,255,0.12)",
        overflow: "hidden",
      }}
    >
      <div
        data-testid="bar-fill"
        style={{
          ...drawn,
          height: "100%",
          background: color,
          borderRadius: 999,
        }}
      />
    </div>
  );
}

function Figure({ value, label }: { value: ReactNode; label: string }) {
  return (
    <div style={{ textAlign: "center", flex: 1 }}>
      <div style={{ fontSize: 26, fontWeight: 700 }}>{value}</div>
      <div style={{ fontSize: 12, color: "rgba(255,255,255,0.65)" }}>{label}</div>
    </div>
  );
}

function Footprint({ values }: { values: SystemValues }) {
  const grid = effective_grid_intensity();
  const f = live_footprint(values.cpu_watts, values.gpu, grid.gPerKwh);
  return (
    <section data-testid="section-footprint">
      <SectionHeading title="Live Carbon Footprint" line="Your device right now, in real numbers" />
      <div className="glass-panel">
        <div style={{ display: "flex", gap: 16 }}>
          <Figure value={`${f.watts.toFixed(1)} W`} label="Watts drawing right now" />
          <Figure value={`${f.grams_per_hour.toFixed(1)} gCO2/h`} label="Per hour" />
          <Figure value={`${f.grams_today.toFixed(0)} gCO2`} label="Today" />
        </div>
        <p
          data-testid="footprint-basis"
          style={{
            marginTop: 14,
            fontSize: 12,
            color: "rgba(255,255,255,0.6)",
            textAlign: "center",
          }}
        >
          {footprint_basis(grid)}
        </p>
      </div>
    </section>
  );
}

function CoreCard({
  title,
  group,
  blurb,
  note,
}: {
  title: string;
  group: CoreGroup;
  blurb: string;
  note: ReactNode;
}) {
  const color = core_load_color(group.load);
  return (
    <div data-testid={`cores-${title}`} className="glass-panel min-w-0 flex-1">
      <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between" }}>
        <span style={{ fontWeight: 600 }}>{title}</span>
        <span
          style={{
            fontSize: 11,
            padding: "2px 8px",
            borderRadius: 999,
            background: "rgba(255,255,255,0.15)",
          }}
        >
          {group.count} cores
        </span>
      </div>
      <div style={{ fontSize: 32, fontWeight: 800, color, margin: "8px 0" }}>
        {group.load.toFixed(0)}%
      </div>
      <Bar percent={group.load} color={color} />
      <div style={{ marginTop: 8, fontSize: 13 }}>~{group.watts.toFixed(1)} W estimated</div>
      <div style={{ fontSize: 12, color: "rgba(255,255,255,0.6)" }}>{blurb}</div>
      {note}
    </div>
  );
}

function Warning({ children }: { children: ReactNode }) {
  return <p style={{ marginTop: 8, fontSize: 13, color: amber }}>{children}</p>;
}

function DeepDive({
  cores,
  cpu,
  processes,
}: {
  cores: number[];
  cpu: LiveCpu | undefined;
  processes: LiveProcess[];
}) {
  const tdp = typeof cpu?.tdp_watts === "number" && cpu.tdp_watts > 0 ? cpu.tdp_watts : null;
  const split = split_cores(
    cores,
    as_list(cpu?.efficiency_cores).filter((i): i is number => typeof i === "number"),
    tdp ?? reference_cpu_watts,
  );
  const top = top_cpu_process(processes);
  const { hybrid, performance: p, efficiency: e } = split;
  // This processor's own rated power, named after it; the fixed reference only for a host that
  // does not say.
  const reference =
    tdp === null
      ? `${String(reference_cpu_watts)} W (${reference_cpu_name})`
      : `${String(tdp)} W (${cpu?.name ?? "Unknown"})`;
  return (
    <section data-testid="section-cores">
      <SectionHeading
        title="Processor Deep Dive"
        line={hybrid ? "Performance vs Efficiency core activity" : "Core activity"}
      />
      <div style={{ display: "flex", gap: 16 }}>
        <CoreCard
          title={hybrid ? "Performance Cores" : "Processor Cores"}
          group={p}
          blurb={
            hybrid
              ? "Handle demanding tasks, games, video, heavy apps"
              : "Every core takes every kind of task"
          }
          note={
            p.load >= 50 && (
              <Warning>
                High load detected.
                {top && ` ${process_display_name(top.name ?? "")} may be the cause.`}{" "}
                <NavLink tab="activity">Go to Activity</NavLink>
              </Warning>
            )
          }
        />
        {hybrid && (
          <CoreCard
            title="Efficiency Cores"
            group={e}
            blurb="Handle background tasks, syncing, updates, small processes"
            note={
              e.load >= 60 && (
                <Warning>
                  Many background tasks running.{" "}
                  <NavLink tab="activity">Manage startup programs</NavLink>
                </Warning>
              )
            }
          />
        )}
      </div>
      <p style={{ marginTop: 10, fontSize: 12, color: "rgba(255,255,255,0.7)" }}>
        Total CPU draw: ~{(p.watts + e.watts).toFixed(1)} W estimated | TDP reference: {reference}
      </p>
    </section>
  );
}

function MemoryUsage({ metrics, processes }: { metrics: LiveMetrics; processes: LiveProcess[] }) {
  const used = or_zero(metrics.memory?.used_gb);
  const total = or_zero(metrics.memory?.total_gb);
  const percent = memory_percent(used, total);
  const consumers = memory_consumers(processes);
  return (
    <section data-testid="section-memory">
      <SectionHeading title="Memory Usage" line="What is consuming your RAM right now" />
      <div className="glass-panel">
        <div style={{ fontSize: 15, fontWeight: 600, marginBottom: 8 }}>
          {used.toFixed(1)} GB used of {total.toFixed(1)} GB
        </div>
        <Bar percent={percent} color={memory_bar_color(percent)} />
        <div style={{ marginTop: 6, fontSize: 12, color: "rgba(255,255,255,0.65)" }}>
          {or_zero(metrics.memory?.available_gb).toFixed(1)} GB available
        </div>
        {consumers.length > 0 && (
          <div style={{ marginTop: 16 }}>
            <div style={{ fontSize: 13, fontWeight: 600, marginBottom: 8 }}>
              Top memory consumers
            </div>
            <ol style={{ display: "grid", gap: 6 }}>
              {consumers.map((c, i) => (
                <li
                  key={`${c.name}-${String(i)}`}
                  data-testid="memory-consumer"
                  style={{
                    display: "grid",
                    gridTemplateColumns: "24px minmax(0, 1fr) 80px 120px",
                    alignItems: "center",
                    gap: 10,
                    fontSize: 13,
                  }}
                >
                  <span style={{ color: "rgba(255,255,255,0.5)" }}>{i + 1}</span>
                  <span style={{ display: "flex", alignItems: "center", gap: 6, minWidth: 0 }}>
                    <b
                      style={{ whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}
                    >
                      {c.name}
                    </b>
                    {c.instances > 1 && (
                      <span
                        style={{
                          fontSize: 10,
                          padding: "1px 6px",
                          borderRadius: 999,
                          background: "rgba(255,255,255,0.15)",
                          whiteSpace: "nowrap",
                        }}
                      >
                        {c.instances} instances
                      </span>
                    )}
                  </span>
                  <span style={{ textAlign: "right" }}>{format_memory(c.memory_mb)}</span>
                  <Bar
                    percent={consumer_bar_percent(c.memory_mb, total)}
                    color="#0914C1"
                    height={6}
                  />
                </li>
              ))}
            </ol>
          </div>
        )}
        {percent >= high_memory_percent && (
          <Warning>
            RAM usage is high. Closing unused apps could free up memory.{" "}
            <NavLink tab="activity">View all processes</NavLink>
          </Warning>
        )}
      </div>
    </section>
  );
}

const StorageBreakdown = memo(function StorageBreakdown({
  list,
  loading,
}: {
  list: FolderSize[] | null;
  loading: boolean;
}) {
  const bars = storage_bars(list ?? []);
  const downloads = downloads_to_clean(list ?? []);
  return (
    <section data-testid="section-storage">
      <SectionHeading
        title="Storage Breakdown"
        line="Where your disk space is being used"
        aside={
          loading && (
            <span style={{ fontSize: 12, color: amber, fontWeight: 500 }}>Scanning...</span>
          )
        }
      />
      <div className="glass-panel">
        {bars.length > 0 && (
          <>
            <div style={{ display: "flex", gap: 16, fontSize: 12, marginBottom: 10 }}>
              <Legend color="#0914C1" text="System folders" />
              <Legend color="#1ECB77" text="Your files" />
            </div>
            <div style={{ display: "grid", gap: 6 }}>
              {bars.map((b, i) => (
                <div
                  key={`${b.name}-${String(i)}`}
                  data-testid="folder-row"
                  style={{
                    display: "grid",
                    gridTemplateColumns: "150px minmax(0, 1fr) 70px",
                    gap: 10,
                    alignItems: "center",
                    fontSize: 13,
                  }}
                >
                  <b style={{ whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}>
                    {b.name}
                  </b>
                  <Bar percent={b.percent} color={b.system ? "#0914C1" : "#1ECB77"} />
                  <span style={{ textAlign: "right" }}>{b.size_gb.toFixed(1)} GB</span>
                </div>
              ))}
            </div>
          </>
        )}
        {downloads !== null && (
          <div style={{ marginTop: 12, display: "flex", alignItems: "center", gap: 12 }}>
            <span style={{ color: amber, fontSize: 13 }}>
              Your Downloads folder contains {downloads.toFixed(1)} GB.
            </span>
            <button
              type="button"
              onClick={() => {
                go_to("clean");
              }}
              style={{
                background: "#0914C1",
                color: "white",
                borderRadius: 999,
                padding: "6px 14px",
                fontSize: 12,
                fontWeight: 600,
                cursor: "pointer",
              }}
            >
              Clean Downloads
            </button>
          </div>
        )}
        {bars.length === 0 && (
          // Never an empty box: the folders are being measured, or there is nothing to show
          // (no folders, or the host could not measure them).
          <p style={{ color: grey, fontSize: 13, margin: 0 }} data-testid="storage-empty">
            {loading ? "Measuring folder sizes..." : "Storage breakdown unavailable."}
          </p>
        )}
      </div>
    </section>
  );
});

function Legend({ color, text }: { color: string; text: string }) {
  return (
    <span style={{ display: "inline-flex", alignItems: "center", gap: 6 }}>
      <span style={{ width: 10, height: 10, borderRadius: 2, background: color }} />
      {text}
    </span>
  );
}

const Network = memo(function Network({ activity }: { activity: NetworkActivity | null }) {
  let body: ReactNode;
  if (activity === null) {
    body = <p style={{ color: grey, textAlign: "center" }}>Loading network activity...</p>;
  } else if (network_idle(activity)) {
    body = <p style={{ textAlign: "center" }}>No network activity yet</p>;
  } else {
    body = (
      <>
        <div style={{ display: "flex", gap: 16 }}>
          <Figure
            value={
              <span style={{ display: "inline-flex", alignItems: "center", gap: 4 }}>
                <span style={{ color: "#1ECB77" }}>↓</span>
                {or_zero(activity.current_download_mbps).toFixed(1)} Mbps
              </span>
            }
            label="Download"
          />
          <Figure
            value={
              <span style={{ display: "inline-flex", alignItems: "center", gap: 4 }}>
                <span style={{ color: "#60a5fa" }}>↑</span>
                {or_zero(activity.current_upload_mbps).toFixed(1)} Mbps
              </span>
            }
            label="Upload"
          />
        </div>
        <p style={{ marginTop: 12, textAlign: "center", fontSize: 13 }}>
          <span style={{ color: "#1ECB77" }}>
            {traffic_text(or_zero(activity.total_download_mb_today))}
          </span>{" "}
          downloaded ·{" "}
          <span style={{ color: "#60a5fa" }}>
            {traffic_text(or_zero(activity.total_upload_mb_today))}
          </span>{" "}
          uploaded today
        </p>
      </>
    );
  }
  return (
    <section data-testid="section-network">
      <SectionHeading title="Network Activity" line="Real-time bandwidth and daily totals" />
      <div className="glass-panel">{body}</div>
    </section>
  );
});

const Temperatures = memo(function Temperatures({
  temperatures,
}: {
  temperatures: ComponentTemperature[];
}) {
  if (temperatures.length === 0) return null;
  return (
    <section
      data-testid="section-temperatures"
      style={{ display: "flex", flexWrap: "wrap", gap: 8 }}
    >
      {temperatures.map((t, i) => {
        const celsius = or_zero(t.temperature_c);
        const c = temperature_chip_colors(celsius);
        return (
          <span
            key={`${t.label ?? ""}-${String(i)}`}
            data-testid="temperature-chip"
            data-accent={c.accent}
            style={{
              display: "inline-flex",
              alignItems: "center",
              gap: 6,
              padding: "6px 12px",
              borderRadius: 999,
              background: c.background,
              border: `1px solid ${c.border}`,
              fontSize: 13,
            }}
          >
            <Thermometer size={14} color={c.accent} />
            <span style={{ color: "rgba(255,255,255,0.65)" }}>{t.label}</span>
            <b style={{ color: c.accent }}>{celsius.toFixed(0)}°C</b>
          </span>
        );
      })}
    </section>
  );
});

/** The six sections under the hardware cards, drawn afresh from the page's current values. */
export function DetailSections({ values }: { values: SystemValues }) {
  const cores = as_list(values.metrics?.cpu_cores) as number[];
  return (
    <>
      <Footprint values={values} />
      {cores.length > 0 && (
        <DeepDive cores={cores} cpu={values.metrics?.cpu} processes={values.processes} />
      )}
      {values.metrics && <MemoryUsage metrics={values.metrics} processes={values.processes} />}
      <StorageBreakdown list={values.storage} loading={values.storage_loading} />
      <Network activity={values.network} />
      <Temperatures temperatures={values.temperatures} />
    </>
  );
}
