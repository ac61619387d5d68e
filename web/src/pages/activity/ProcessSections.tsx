// "Running Applications" and "Background Processes": the grouped tables, their power and
// emissions, and ending every process of a group.
import { ChevronDown, ChevronRight, CircleX } from "lucide-react";
import { Fragment, useState, type ReactNode } from "react";
import { record_carbon_saving } from "../../hosted/savings_records";
import { effective_grid_intensity, effective_kg_per_kwh } from "../../model/grid_intensity";
import { process_end_co2_kg } from "../../model/savings";
import {
  activity_display_name,
  locked_process_names,
  next_sort_state,
  sort_app_groups,
  type SortState,
} from "../../shell/activity_tables";
import { capitalize, count_text, format_memory, format_total_memory } from "../../shell/format";
import {
  format_grams_per_hour,
  format_milliwatts,
  group_watts,
  type ProcessGroup,
} from "./activity_model";
import { count_pill, panel_style } from "./table_styles";
import {
  Dialog,
  DialogCancelButton,
  DialogIcon,
  EndProcessButton,
  ErrorBox,
  PlainHeader,
  SortableHeaders,
  SystemProcessLock,
} from "./table_widgets";
import { host } from "../../shell/host_commands";

const cell = { padding: "8px 10px", fontSize: 13 } as const;

function memory_sum(groups: readonly ProcessGroup[]): number {
  return groups.reduce((sum, g) => sum + g.totalMemoryMB, 0);
}

function one_decimal_locale(mb: number): string {
  return mb.toLocaleString(undefined, { minimumFractionDigits: 1, maximumFractionDigits: 1 });
}

function Section({
  title,
  count,
  subtitle,
  memoryMB,
  open,
  onToggle,
  children,
  footer,
  testId,
}: {
  title: string;
  count: number;
  subtitle: string;
  memoryMB: number;
  open: boolean;
  onToggle: () => void;
  children: ReactNode;
  footer: string;
  testId: string;
}) {
  return (
    <section style={panel_style} className="mt-4 overflow-hidden" data-testid={testId}>
      <button
        type="button"
        className="flex w-full items-center justify-between px-4 py-3 text-left"
        onClick={onToggle}
        aria-expanded={open}
      >
        <span className="flex items-center gap-2 font-semibold">
          {open ? <ChevronDown size={16} /> : <ChevronRight size={16} />}
          {`${title} (${String(count)})`}
        </span>
        <span className="flex items-center gap-3">
          <span style={{ fontSize: 12, color: "rgba(255,255,255,0.5)" }}>{subtitle}</span>
          <span style={count_pill}>{format_total_memory(memoryMB)}</span>
        </span>
      </button>
      {open && (
        <>
          <table className="w-full" style={{ tableLayout: "fixed", borderCollapse: "collapse" }}>
            {children}
          </table>
          <div className="px-4 py-2" style={{ fontSize: 12, color: "rgba(255,255,255,0.6)" }}>
            {footer}
          </div>
        </>
      )}
    </section>
  );
}

export interface ProcessSectionsProps {
  apps: readonly ProcessGroup[];
  background: readonly ProcessGroup[];
  cpuWatts: number;
  refreshProcesses: () => void;
  isShown: () => boolean;
}

export function ProcessSections({
  apps,
  background,
  cpuWatts,
  refreshProcesses,
  isShown,
}: ProcessSectionsProps) {
  const [appsOpen, setAppsOpen] = useState(true);
  const [bgOpen, setBgOpen] = useState(false);
  const [detail, setDetail] = useState<string | null>(null);
  const [appSort, setAppSort] = useState<SortState>({ column: "memory", direction: "desc" });
  const [bgSort, setBgSort] = useState<SortState>({ column: "memory", direction: "desc" });
  const [ending, setEnding] = useState<ReadonlySet<number>>(new Set());
  const [dialog, setDialog] = useState<ProcessGroup | null>(null);
  const [dialogError, setDialogError] = useState("");

  const gPerKwh = effective_grid_intensity().gPerKwh;
  const busy = (g: ProcessGroup) => g.pids.some((pid) => ending.has(pid));

  const open_dialog = (g: ProcessGroup) => {
    setDialog(g);
    setDialogError("");
  };
  const close_dialog = () => {
    setDialog(null);
    setDialogError("");
  };

  const end_group = async (g: ProcessGroup) => {
    setEnding((s) => new Set([...s, ...g.pids]));
    setDialogError("");
    try {
      const failures: string[] = [];
      for (const pid of g.pids) {
        try {
          await host.kill_process({ pid });
        } catch (reason) {
          failures.push(`PID ${String(pid)}: ${String(reason)}`);
        }
      }
      if (!isShown()) return;
      if (failures.length > 0) {
        setDialogError(failures.join("; "));
        return;
      }
      setDialog(null);
      const kg_per_kwh = effective_kg_per_kwh();
      const grams = process_end_co2_kg(g.totalMemoryMB, kg_per_kwh) * 1000;
      const plural = g.count > 1 ? "s" : "";
      void record_carbon_saving({
        source: "process",
        co2GramsSaved: grams,
        description: `Ended ${g.name} (${String(g.count)} instance${plural})`,
        gridIntensity: kg_per_kwh,
      }).catch((reason: unknown) => {
        console.warn("[Activity] Recording the saving failed:", reason);
      });
      refreshProcesses();
    } catch (reason) {
      if (isShown()) setDialogError(String(reason));
    } finally {
      if (isShown()) {
        setEnding((s) => new Set([...s].filter((pid) => !g.pids.includes(pid))));
      }
    }
  };

  const power_cells = (g: ProcessGroup) => {
    const watts = group_watts(g.cpuPercent, cpuWatts);
    return {
      cpu: `${g.cpuPercent.toFixed(2)}%`,
      mw: format_milliwatts(watts),
      co2h: format_grams_per_hour(watts, gPerKwh),
    };
  };

  const sorted_apps = sort_app_groups(apps, appSort.column, appSort.direction);
  const sorted_bg = sort_app_groups(background, bgSort.column, bgSort.direction);
  const sort_apps = (c: string) => {
    setAppSort((s) => next_sort_state(c, s.column, s.direction));
  };
  const sort_bg = (c: string) => {
    setBgSort((s) => next_sort_state(c, s.column, s.direction));
  };
  const anyEnding = ending.size > 0;

  return (
    <>
      <Section
        testId="running-apps"
        title="Running Applications"
        count={apps.length}
        subtitle="Applications currently active on your device"
        memoryMB={memory_sum(apps)}
        open={appsOpen}
        onToggle={() => {
          setAppsOpen((o) => !o);
        }}
        footer={`${count_text(apps.length, "application")} using ${format_memory(memory_sum(apps))} of memory`}
      >
        <thead>
          <tr>
            <SortableHeaders
              columns={[
                ["App Name", "name", "32%", "left"],
                ["CPU %", "cpu", "11%", "right"],
                ["Energy (mW)", "draw", "12%", "right"],
                ["Emissions (gCO2/h)", "co2h", "12%", "right"],
                ["Memory (MB)", "memory", "15%", "right"],
              ]}
              current={appSort.column}
              direction={appSort.direction}
              onSort={sort_apps}
            />
            <PlainHeader label="Status" align="center" style={{ width: "10%" }} />
            <PlainHeader label="Action" align="center" style={{ width: "8%" }} />
          </tr>
        </thead>
        <tbody>
          {sorted_apps.map((g) => {
            const key = `${g.name}_app`;
            const shown = detail === key;
            const p = power_cells(g);
            return (
              <Fragment key={key}>
                <tr
                  className="cursor-pointer hover:bg-white/5"
                  style={{ borderTop: "1px solid rgba(255,255,255,0.06)" }}
                  onClick={() => {
                    setDetail(shown ? null : key);
                  }}
                  data-testid="app-row"
                >
                  <td style={cell} className="truncate">
                    <span className="inline-flex items-center gap-1">
                      {shown ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
                      {activity_display_name(g)}
                    </span>
                  </td>
                  <td style={cell} className="text-right">
                    {p.cpu}
                  </td>
                  <td style={cell} className="text-right">
                    {p.mw}
                  </td>
                  <td style={cell} className="text-right">
                    {p.co2h}
                  </td>
                  <td
                    style={{ ...cell, color: g.totalMemoryMB > 1024 ? "#ef4444" : undefined }}
                    className="text-right"
                  >
                    {one_decimal_locale(g.totalMemoryMB)}
                  </td>
                  <td style={cell} className="text-center">
                    <span
                      style={{
                        borderRadius: 9999,
                        padding: "2px 8px",
                        fontSize: 11,
                        fontWeight: 600,
                        background: "rgba(30,203,119,0.2)",
                        color: "#1ECB77",
                      }}
                    >
                      Running
                    </span>
                  </td>
                  <td style={cell} className="text-center">
                    <EndProcessButton
                      tooltip="Stop application"
                      disabled={busy(g)}
                      onClick={() => {
                        open_dialog(g);
                      }}
                    />
                  </td>
                </tr>
                {shown && (
                  <tr data-testid="app-detail" style={{ background: "rgba(255,255,255,0.04)" }}>
                    <td colSpan={7} style={{ ...cell, fontSize: 12 }}>
                      <div className="grid grid-cols-2 gap-x-6 gap-y-1 break-all">
                        <div>
                          <span className="text-white/50">Path: </span>
                          {g.path || "N/A"}
                        </div>
                        <div>
                          <span className="text-white/50">Publisher: </span>
                          {g.company || "Unknown"}
                        </div>
                        <div>
                          <span className="text-white/50">Instances: </span>
                          {g.count}
                        </div>
                        {g.windowTitle !== "" && (
                          <div>
                            <span className="text-white/50">Window: </span>
                            {g.windowTitle}
                          </div>
                        )}
                      </div>
                    </td>
                  </tr>
                )}
              </Fragment>
            );
          })}
        </tbody>
      </Section>

      <Section
        testId="background-processes"
        title="Background Processes"
        count={background.length}
        subtitle="System and background services running silently"
        memoryMB={memory_sum(background)}
        open={bgOpen}
        onToggle={() => {
          setBgOpen((o) => !o);
        }}
        footer={`${String(background.length)} background processes using ${format_memory(memory_sum(background))} of memory`}
      >
        <thead>
          <tr>
            <SortableHeaders
              columns={[
                ["Process", "name", "32%", "left"],
                ["Qty", "instances", "9%", "center"],
                ["Memory (MB)", "memory", "13%", "right"],
                ["CPU %", "cpu", "10%", "right"],
                ["Energy (mW)", "draw", "10%", "right"],
                ["Emissions (gCO2/h)", "co2h", "10%", "right"],
              ]}
              current={bgSort.column}
              direction={bgSort.direction}
              onSort={sort_bg}
            />
            <PlainHeader label="Action" align="center" style={{ width: "16%" }} />
          </tr>
        </thead>
        <tbody>
          {sorted_bg.map((g) => {
            const p = power_cells(g);
            const lower = g.name.toLowerCase();
            return (
              <tr
                key={`${g.name}_bg`}
                style={{ borderTop: "1px solid rgba(255,255,255,0.06)" }}
                data-testid="bg-row"
              >
                <td style={cell} className="truncate">
                  {activity_display_name(g)}
                </td>
                <td style={cell} className="text-center">
                  {g.count > 1 ? `x${String(g.count)}` : "1"}
                </td>
                <td
                  style={{ ...cell, color: g.totalMemoryMB > 300 ? "#f59e0b" : undefined }}
                  className="text-right"
                >
                  {g.totalMemoryMB.toFixed(1)}
                </td>
                <td style={cell} className="text-right">
                  {p.cpu}
                </td>
                <td style={cell} className="text-right">
                  {p.mw}
                </td>
                <td style={cell} className="text-right">
                  {p.co2h}
                </td>
                <td style={cell} className="text-center">
                  {g.safety === "Mandatory" ? (
                    <SystemProcessLock />
                  ) : locked_process_names.has(lower) ? (
                    <span style={{ fontSize: 12, color: "rgba(255,255,255,0.4)" }}>System</span>
                  ) : (
                    <EndProcessButton
                      tooltip="Stop process"
                      disabled={busy(g)}
                      onClick={() => {
                        open_dialog(g);
                      }}
                    />
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </Section>

      {dialog && (
        <Dialog label="End Process?" onClose={close_dialog}>
          <DialogIcon color="rgba(239,68,68,0.2)">
            <CircleX size={24} color="#ef4444" />
          </DialogIcon>
          <h2 className="text-center text-lg font-semibold">End Process?</h2>
          <p className="mt-2 text-center text-sm">
            {`Are you sure you want to end ${capitalize(dialog.name)}?`}
          </p>
          <p className="mt-1 text-center" style={{ fontSize: 11, color: "rgba(255,255,255,0.5)" }}>
            {`PID: ${dialog.pids.join(", ")}`}
            {dialog.count > 1 ? ` (${String(dialog.count)} instances)` : ""}
          </p>
          <p className="mt-2 text-center text-sm" style={{ color: "#f59e0b" }}>
            This may cause unsaved work to be lost.
          </p>
          {dialogError !== "" && <ErrorBox text={dialogError} testId="end-process-error" />}
          <div className="mt-4 flex justify-center gap-3">
            <button
              type="button"
              disabled={anyEnding}
              onClick={() => {
                void end_group(dialog);
              }}
              className="rounded-lg px-4 py-2 text-sm font-semibold text-white disabled:opacity-60"
              style={{ background: "#ef4444" }}
            >
              {anyEnding ? "Ending..." : "End Process"}
            </button>
            <DialogCancelButton onClick={close_dialog} />
          </div>
        </Dialog>
      )}
    </>
  );
}
