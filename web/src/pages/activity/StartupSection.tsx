// "Startup Programs": recommendations, protected entries and disabling or re-enabling one.
import { ChevronDown, ChevronRight, Info, Lock, RefreshCw, Shield } from "lucide-react";
import { memo, useEffect, useRef, useState } from "react";
import { record_carbon_saving } from "../../hosted/savings_records";
import { effective_kg_per_kwh } from "../../model/grid_intensity";
import { startup_disable_co2_kg } from "../../model/savings";
import {
  next_sort_state,
  startup_location_label,
  startup_recommendation,
  type SortState,
} from "../../shell/activity_tables";
import { startup_row, type StartupProgram } from "./activity_model";
import { panel_style, pill } from "./table_styles";
import {
  Dialog,
  DialogCancelButton,
  DialogIcon,
  ErrorBox,
  PlainHeader,
  SortableHeaders,
} from "./table_widgets";
import { host } from "../../shell/host_commands";

const cell = { padding: "8px 10px", fontSize: 13 } as const;

const recommendation_pill = {
  Keep: pill("#1d4ed8"),
  Disable: pill("#92400e"),
  Review: pill("rgba(255,255,255,0.15)"),
} as const;

function sort_startup(list: readonly StartupProgram[], sort: SortState): StartupProgram[] {
  if (sort.direction === null) return [...list];
  const key = (p: StartupProgram): string => {
    switch (sort.column) {
      case "name":
        return p.Name;
      case "command":
        return p.Command ?? "";
      case "location":
        return startup_location_label(p.Location);
      case "rec":
        return startup_recommendation(p.Name);
      default:
        return "";
    }
  };
  const sign = sort.direction === "asc" ? 1 : -1;
  return [...list].sort((a, b) => sign * key(a).localeCompare(key(b)));
}

/** A notice that clears itself; a newer text cancels the older text's timer. */
function useNotice(): [string, (text: string, ms: number) => void] {
  const [text, setText] = useState("");
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  const show = (next: string, ms: number) => {
    if (timer.current !== null) clearTimeout(timer.current);
    setText(next);
    timer.current = setTimeout(() => {
      timer.current = null;
      setText("");
    }, ms);
  };
  return [text, show];
}

export interface StartupSectionProps {
  programs: readonly StartupProgram[];
  loading: boolean;
  reload: () => Promise<void>;
  isShown: () => boolean;
}

type Action = "disable" | "enable";

// Drawn again only when its own props change, not at every processor poll of the page.
export const StartupSection = memo(function StartupSection({
  programs,
  loading,
  reload,
  isShown,
}: StartupSectionProps) {
  const [open, setOpen] = useState(true);
  const [help, setHelp] = useState(false);
  const [sort, setSort] = useState<SortState>({ column: "", direction: null });
  const [disabledThisVisit, setDisabledThisVisit] = useState<ReadonlySet<string>>(new Set());
  const [dialog, setDialog] = useState<{ name: string; action: Action } | null>(null);
  const [working, setWorking] = useState(false);
  const [dialogError, setDialogError] = useState("");
  const [disabledNotice, showDisabledNotice] = useNotice();
  const [restoreNotice, showRestoreNotice] = useNotice();

  const open_dialog = (name: string, action: Action) => {
    setDialog({ name, action });
    setDialogError("");
  };
  const close_dialog = () => {
    setDialog(null);
    setDialogError("");
  };

  const confirm = async (name: string, action: Action) => {
    setWorking(true);
    setDialogError("");
    try {
      const answer = await host.toggle_startup_program({
        name,
        enabled: action === "enable",
      });
      console.log("[Startup] toggle_startup_program response:", answer);
      if (!isShown()) return;
      if (action === "disable") {
        setDisabledThisVisit((s) => new Set([...s, name]));
        const kg_per_kwh = effective_kg_per_kwh();
        void record_carbon_saving({
          source: "startup",
          co2GramsSaved: startup_disable_co2_kg() * 1000,
          description: `Disabled startup program: ${name}`,
          gridIntensity: kg_per_kwh,
        }).catch((reason: unknown) => {
          console.warn("[Startup] Recording the saving failed:", reason);
        });
        showDisabledNotice(
          "Disabled. Reboot to stop the program from launching on next startup.",
          5000,
        );
      } else {
        setDisabledThisVisit((s) => new Set([...s].filter((n) => n !== name)));
        void reload();
        const results =
          typeof answer === "object" && answer !== null && "restore_results" in answer
            ? answer.restore_results
            : null;
        if (
          Array.isArray(results) &&
          results.some(
            (r: unknown) =>
              typeof r === "object" && r !== null && "action" in r && r.action === "restore_failed",
          )
        ) {
          showRestoreNotice(
            `Couldn't automatically restore ${name}'s launch command. You may need to reinstall or re-enable it from its own Settings.`,
            6000,
          );
        }
      }
      setDialog(null);
    } catch (reason) {
      if (isShown()) setDialogError(String(reason));
    } finally {
      if (isShown()) setWorking(false);
    }
  };

  const rows = sort_startup(programs, sort);
  const on_sort = (c: string) => {
    setSort((s) => next_sort_state(c, s.column, s.direction));
  };

  return (
    <section style={panel_style} className="mt-4 overflow-hidden" data-testid="startup-programs">
      <div
        className="flex w-full cursor-pointer items-center justify-between px-4 py-3"
        onClick={() => {
          setOpen((o) => !o);
        }}
        role="button"
        aria-expanded={open}
      >
        <span className="flex items-center gap-2 font-semibold">
          {open ? <ChevronDown size={16} /> : <ChevronRight size={16} />}
          {`Startup Programs (${String(programs.length)})`}
        </span>
        <span className="flex items-center gap-3">
          <span style={{ fontSize: 12, color: "rgba(255,255,255,0.5)" }}>
            Programs that launch when your device starts
          </span>
          <button
            type="button"
            title="Refresh startup program state"
            disabled={loading}
            onClick={(e) => {
              e.stopPropagation();
              void reload();
            }}
            className="inline-flex items-center gap-1 rounded-md px-2 py-1 text-xs disabled:opacity-60"
            style={{ background: "rgba(255,255,255,0.1)" }}
          >
            <RefreshCw
              size={12}
              style={{ animation: loading ? "tovra-refresh-spin 1s linear infinite" : undefined }}
            />
            Refresh
          </button>
          <button
            type="button"
            aria-label="What are startup programs?"
            onClick={(e) => {
              e.stopPropagation();
              setHelp((h) => !h);
            }}
          >
            <Info size={14} className="text-white/60" />
          </button>
        </span>
      </div>
      {help && (
        <div className="mx-4 mb-3 rounded-lg p-3 text-sm" style={{ background: "rgba(0,0,0,0.3)" }}>
          <p className="font-bold">What are startup programs?</p>
          <p className="mt-1">
            Startup programs automatically launch when your computer starts. Too many can slow down
            boot time and waste energy by running in the background.
          </p>
          <p className="mt-1">
            <span style={{ color: "#1ECB77" }}>Keep:</span> Essential drivers and security software.
          </p>
          <p>
            <span style={{ color: "#f59e0b" }}>Disable:</span> Apps you can open manually when
            needed.
          </p>
          <p>
            <span className="text-white/50">Review:</span> Unknown programs to investigate.
          </p>
          <p className="mt-1 text-xs text-white/50">
            Disabling a startup program does not uninstall it. You can still open it manually
            anytime.
          </p>
        </div>
      )}
      {open && (
        <div>
          <p className="flex items-center gap-1 px-4 pb-2 text-xs text-white/60">
            <Info size={12} /> Changes take effect after your next reboot.
          </p>
          {[disabledNotice, restoreNotice]
            .filter((n) => n !== "")
            .map((n) => (
              <div
                key={n}
                data-testid="startup-notice"
                className="mx-4 mb-2 flex items-center gap-2 rounded-lg px-3 py-2 text-sm"
                style={{ background: "#FEF3C7", color: "#92400E" }}
              >
                <Info size={14} />
                {n}
              </div>
            ))}
          <table className="w-full" style={{ tableLayout: "fixed", borderCollapse: "collapse" }}>
            <thead>
              <tr>
                <SortableHeaders
                  columns={[
                    ["Program Name", "name", "25%"],
                    ["Command / Path", "command", "30%"],
                    ["Location", "location", "12%"],
                    ["Recommendation", "rec", "18%"],
                  ]}
                  current={sort.column}
                  direction={sort.direction}
                  onSort={on_sort}
                />
                <PlainHeader label="Action" align="center" style={{ width: "15%" }} />
              </tr>
            </thead>
            <tbody>
              {rows.length === 0 && (
                <tr>
                  <td colSpan={5} style={cell} className="text-center text-white/60">
                    {loading ? "Loading startup programs..." : "No startup programs found"}
                  </td>
                </tr>
              )}
              {rows.map((p) => {
                const r = startup_row(p, disabledThisVisit);
                return (
                  <tr
                    key={p.Name}
                    data-testid="startup-row"
                    style={{
                      borderTop: "1px solid rgba(255,255,255,0.06)",
                      opacity: r.disabled ? 0.75 : 1,
                      color: r.disabled ? "rgba(255,255,255,0.6)" : undefined,
                    }}
                  >
                    <td style={cell} className="truncate">
                      {r.shownName}
                    </td>
                    <td style={cell} className="truncate" title={p.Command ?? ""}>
                      {p.Command ?? ""}
                    </td>
                    <td style={cell}>{startup_location_label(p.Location)}</td>
                    <td style={cell}>
                      {r.mandatory ? (
                        <span style={pill("#000")}>Mandatory</span>
                      ) : r.disabled ? (
                        <span
                          style={pill("transparent", "rgba(255,255,255,0.7)", {
                            border: "1px solid rgba(255,255,255,0.4)",
                          })}
                        >
                          Disabled
                        </span>
                      ) : (
                        <span style={recommendation_pill[r.recommendation]}>
                          {r.recommendation}
                        </span>
                      )}
                    </td>
                    <td style={cell} className="text-center">
                      {r.mandatory ? (
                        <span
                          title="System-critical program, cannot be disabled from Tovra"
                          className="inline-flex items-center gap-1 text-xs text-white/60"
                        >
                          <Lock size={12} /> Protected
                        </span>
                      ) : r.disabled ? (
                        <button
                          type="button"
                          className="rounded-md px-3 py-1 text-xs font-semibold text-white"
                          style={{ background: "#1ECB77" }}
                          onClick={() => {
                            open_dialog(p.Name, "enable");
                          }}
                        >
                          Enable
                        </button>
                      ) : r.recommendation === "Keep" ? (
                        <span style={pill("rgba(30,203,119,0.2)", "#1ECB77")}>Enabled</span>
                      ) : (
                        <button
                          type="button"
                          className="rounded-md px-3 py-1 text-xs font-semibold text-white"
                          style={{ background: "#1d4ed8" }}
                          onClick={() => {
                            open_dialog(p.Name, "disable");
                          }}
                        >
                          Disable
                        </button>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
      {dialog && (
        <Dialog
          label={
            dialog.action === "disable" ? "Disable Startup Program?" : "Enable Startup Program?"
          }
          onClose={close_dialog}
        >
          <DialogIcon
            color={dialog.action === "disable" ? "rgba(239,68,68,0.2)" : "rgba(30,203,119,0.2)"}
          >
            <Shield size={24} color={dialog.action === "disable" ? "#ef4444" : "#1ECB77"} />
          </DialogIcon>
          <h2 className="text-center text-lg font-semibold">
            {dialog.action === "disable" ? "Disable Startup Program?" : "Enable Startup Program?"}
          </h2>
          <p className="mt-2 text-center text-sm break-words">
            {dialog.action === "disable" ? "Prevent " : "Re-enable "}
            <b>{dialog.name}</b>
            {dialog.action === "disable"
              ? " from starting with Windows?"
              : " to start with Windows?"}
          </p>
          {dialogError !== "" && <ErrorBox text={dialogError} testId="startup-dialog-error" />}
          <div className="mt-4 flex justify-center gap-3">
            <button
              type="button"
              disabled={working}
              onClick={() => {
                void confirm(dialog.name, dialog.action);
              }}
              className="rounded-lg px-4 py-2 text-sm font-semibold text-white disabled:opacity-60"
              style={{ background: dialog.action === "disable" ? "#ef4444" : "#1ECB77" }}
            >
              {working ? "Working..." : dialog.action === "disable" ? "Disable" : "Enable"}
            </button>
            <DialogCancelButton onClick={close_dialog} />
          </div>
        </Dialog>
      )}
    </section>
  );
});
