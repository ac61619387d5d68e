// The "agent" tab: run the agent by hand, act on what it found, set it up, see its runs.
import { useCallback, useEffect, useEffectEvent, useRef, useState } from "react";
import { class_names } from "../../shell/class_names";
import { flushSync } from "react-dom";
import { effective_grid_intensity, type EffectiveGridIntensity } from "../../model/grid_intensity";
import { host_listen } from "../../shell/bridge";
import { capitalize } from "../../shell/format";
import {
  clear_popup_run,
  read_popup_run,
  stored_popup_run,
  type PopupRun,
} from "../../shell/agent_run_relay";
import { hand_grid_intensity_to_host } from "../../shell/grid_intensity_host";
import { dispatch_window_event, storage_keys, window_events } from "../../shell/window_events";
import { LeafIcon } from "../../shell/widgets/LeafIcon";
import { ScanProgressOverlay } from "../cleaning";
import {
  agent_co2_parts,
  agent_energy_parts,
  fixed,
  format_agent_co2,
  format_agent_energy,
  format_relative_time,
  format_run_timestamp,
  next_scan_text,
  type ValueParts,
} from "./agent_format";
import {
  activity_line,
  adopt_host_record,
  agent_scan_steps,
  file_rows,
  filter_summary,
  intensity_line,
  pending_card,
  pending_count,
  pending_line,
  process_rows,
  run_error_text,
  run_progress,
  schedule_line,
  section_figures,
  startup_rows,
  with_folder,
  without_folder,
  type FindingAction,
  type FindingRowData,
} from "./agent_model";
import type {
  AgentScanResult,
  AgentState,
  FileFilter,
  PageChange,
  Schedule,
  Trust,
  TrustField,
} from "./agent_records";
import { AgentRecordSaver } from "./agent_saver";
import { keep_latest, kept_latest } from "./agent_session";
import { AgentPreviewTile, AgentSummaryCard } from "./AgentHealth";
import { AgentFileFilterEditor, ScheduleCard, TrustRow } from "./AgentSettings";
import { FindingsSection, PagedFindingList } from "./FindingsSection";
import { host, type HostCommandName } from "../../shell/host_commands";

type SectionId = "files" | "startup" | "processes" | "system";

const closed: Record<SectionId, boolean> = {
  files: false,
  startup: false,
  processes: false,
  system: false,
};

const trust_rows: readonly { label: string; field: TrustField }[] = [
  { label: "Files", field: "trust_files" },
  { label: "Startup programs", field: "trust_startup" },
  { label: "Background processes", field: "trust_processes" },
  { label: "System health", field: "trust_system" },
];

function current_grid_intensity(): EffectiveGridIntensity {
  const intensity = effective_grid_intensity();
  if (intensity.dataQuality === "global_default") {
    console.warn(
      "[Agent] no onboarding country set, falling back to global default grid intensity",
    );
  }
  return intensity;
}

function send_intensity(intensity: EffectiveGridIntensity): void {
  void hand_grid_intensity_to_host("Agent", intensity.gPerKwh);
}

type ListId = "files" | "startup" | "processes";

const section_of: Record<FindingAction, ListId> = {
  bin: "files",
  erase: "files",
  disable: "startup",
  close: "processes",
};

const no_errors: Record<ListId, Readonly<Record<string, string>>> = {
  files: {},
  startup: {},
  processes: {},
};

/** How long a run started from the popup is followed before it counts as lost. */
const popup_run_limit_ms = 10 * 60_000;

const command_of: Record<FindingAction, HostCommandName> = {
  bin: "move_to_recycle_bin",
  erase: "empty_recycle_bin_item",
  disable: "toggle_startup_program",
  close: "kill_process",
};

function is_record(value: unknown): value is AgentState {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

function BigValue({ parts, testid }: { parts: ValueParts; testid: string }) {
  return (
    <div data-testid={testid} className="flex items-baseline gap-1.5">
      <span className="text-4xl leading-none font-bold">{parts.value}</span>
      <span className="text-lg font-semibold text-white/80">{parts.unit}</span>
    </div>
  );
}

const card = "glass-panel min-w-0";
const heading = "mt-7 mb-3 text-[18px] font-bold";

export function AgentPage() {
  const [record, setRecord] = useState<AgentState | null>(null);
  const [latest, setLatest] = useState<AgentScanResult | null>(kept_latest);
  const [intensity, setIntensity] = useState(current_grid_intensity);
  const [scanning, setScanning] = useState(false);
  const [progress, setProgress] = useState(0);
  const [status, setStatus] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [expanded, setExpanded] = useState(closed);
  const [inFlight, setInFlight] = useState<string | null>(null);
  const [errors, setErrors] = useState(no_errors);

  const live = useRef(true);
  const running = useRef(false);
  // The start of the popup's run whose overlay is shown, if any.
  const following = useRef<string | null>(null);
  const timers = useRef<number[]>([]);
  const recordRef = useRef<AgentState | null>(null);
  const findingsRef = useRef<HTMLHeadingElement>(null);
  const processesRef = useRef<HTMLDivElement>(null);
  const [saver] = useState(
    () =>
      new AgentRecordSaver(host, (written) => {
        setRecord((shown) => adopt_host_record(written, shown));
      }),
  );

  useEffect(() => {
    recordRef.current = record;
  }, [record]);

  useEffect(() => {
    keep_latest(latest);
  }, [latest]);

  const stop_timers = useCallback(() => {
    for (const t of timers.current) clearInterval(t);
    timers.current = [];
  }, []);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
      stop_timers();
      // A pending delayed save still reaches the host.
      saver.flush();
    };
  }, [saver, stop_timers]);

  // The host's scheduled runs use the same intensity as the page.
  useEffect(() => {
    send_intensity(intensity);
    // Only the intensity at opening; later ones are sent where they are computed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    const refresh = () => {
      const next = current_grid_intensity();
      setIntensity(next);
      send_intensity(next);
    };
    const on_storage = (e: StorageEvent) => {
      if (e.key === storage_keys.onboardingData) refresh();
    };
    window.addEventListener(window_events.countryChanged, refresh);
    window.addEventListener(window_events.providerChanged, refresh);
    window.addEventListener("storage", on_storage);
    return () => {
      window.removeEventListener(window_events.countryChanged, refresh);
      window.removeEventListener(window_events.providerChanged, refresh);
      window.removeEventListener("storage", on_storage);
    };
  }, []);

  useEffect(() => {
    let open = true;
    host.get_agent_state().then(
      (state) => {
        if (open && is_record(state)) setRecord((shown) => adopt_host_record(state, shown));
      },
      (reason: unknown) => {
        console.error("[Agent] get_agent_state failed:", reason);
      },
    );
    const subscription = host_listen<AgentScanResult>("tovra:agentRunComplete", ({ payload }) => {
      if (!open) return;
      setLatest(payload);
      host.get_agent_state().then(
        (state) => {
          if (open && is_record(state)) setRecord((shown) => adopt_host_record(state, shown));
        },
        () => undefined,
      );
    });
    subscription.catch((reason: unknown) => {
      console.error("[Agent] could not listen for agent runs:", reason);
    });
    return () => {
      open = false;
      subscription.then((unlisten) => unlisten()).catch(() => undefined);
    };
  }, []);

  // The overlay of a run, whether started here or from the popup.
  const begin_overlay = () => {
    stop_timers();
    running.current = true;
    setScanning(true);
    setProgress(0);
    setError(null);
    setStatus(agent_scan_steps[0]);
    const start = Date.now();
    let step = 0;
    timers.current = [
      window.setInterval(() => {
        setProgress(run_progress(Date.now() - start));
      }, 100),
      window.setInterval(() => {
        step = (step + 1) % agent_scan_steps.length;
        setStatus(agent_scan_steps[step] ?? "");
      }, 800),
    ];
  };

  const end_overlay = (failure: string | null) => {
    stop_timers();
    if (failure !== null) {
      running.current = false;
      setScanning(false);
      setError(failure);
      return;
    }
    setProgress(100);
    timers.current.push(
      window.setTimeout(() => {
        running.current = false;
        setScanning(false);
      }, 600),
    );
  };

  const run = async () => {
    if (running.current) return;
    begin_overlay();
    const used = current_grid_intensity();
    setIntensity(used);

    let result: AgentScanResult;
    try {
      result = await host.run_agent_scan({
        gridIntensityGCo2PerKwh: used.gPerKwh,
      });
    } catch (reason) {
      if (live.current) end_overlay(run_error_text(reason));
      else {
        stop_timers();
        running.current = false;
      }
      return;
    }
    // Recorded even when the page has been left meanwhile.
    let saved: unknown = null;
    try {
      saved = await saver.serial(() => host.save_agent_run({ result }));
    } catch (reason) {
      console.error("[Agent] save_agent_run failed:", reason);
    }
    if (!live.current) {
      stop_timers();
      running.current = false;
      // Shown when the tab is opened again.
      keep_latest(result);
      return;
    }
    setLatest(result);
    setErrors(no_errors);
    if (is_record(saved)) setRecord((shown) => adopt_host_record(saved, shown));
    end_overlay(null);
  };

  // A run started from the popup: its overlay while it runs, then its findings or its failure.
  const follow_popup_run = useEffectEvent((run: PopupRun | null) => {
    if (run === null) return;
    const started = Date.parse(run.started_at);
    const recent = Number.isFinite(started) && Date.now() - started < popup_run_limit_ms;
    if (run.status === "running") {
      if (!recent || running.current) return;
      following.current = run.started_at;
      begin_overlay();
      // A popup that never tells the outcome does not hold the overlay for ever.
      timers.current.push(
        window.setTimeout(
          () => {
            if (following.current === run.started_at) end_overlay(null);
          },
          popup_run_limit_ms - (Date.now() - started),
        ),
      );
      return;
    }
    clear_popup_run();
    const followed = following.current === run.started_at;
    following.current = null;
    if (run.status === "failed") {
      if (followed) end_overlay(run.error);
      else if (recent) setError(run.error);
      return;
    }
    const result = run.result as AgentScanResult | null;
    if (result !== null && typeof result === "object" && Array.isArray(result.files)) {
      const shown = kept_latest();
      if (shown === null || !(Date.parse(shown.scanned_at) > Date.parse(result.scanned_at))) {
        setLatest(result);
        setErrors(no_errors);
      }
    }
    if (followed) end_overlay(null);
    // The popup recorded the run before telling.
    host.get_agent_state().then(
      (state) => {
        if (live.current && is_record(state)) setRecord((now) => adopt_host_record(state, now));
      },
      () => undefined,
    );
  });

  useEffect(() => {
    // The popup usually opens this tab while its run is under way.
    const first = window.setTimeout(() => {
      follow_popup_run(stored_popup_run());
    }, 0);
    const on_storage = (e: StorageEvent) => {
      if (e.key === storage_keys.popupAgentRun) follow_popup_run(read_popup_run(e.newValue));
    };
    window.addEventListener("storage", on_storage);
    return () => {
      clearTimeout(first);
      window.removeEventListener("storage", on_storage);
    };
  }, []);

  const has_record = () => recordRef.current !== null;

  const change_field = (change: PageChange) => {
    const current = recordRef.current;
    if (current === null) return;
    const same = (Object.keys(change) as (keyof PageChange)[]).every(
      (k) => current[k] === change[k],
    );
    if (same) return;
    const next = { ...current, ...change };
    recordRef.current = next;
    setRecord(next);
    void saver.save(change);
  };

  const update_filter = (filter: FileFilter, delayed: boolean) => {
    const current = recordRef.current;
    if (current === null) return;
    const next = { ...current, file_filter: filter };
    recordRef.current = next;
    setRecord(next);
    void saver.save_filter(filter, delayed);
  };

  const add_folder = async () => {
    if (!has_record()) return;
    let path: unknown;
    try {
      path = await host.pick_folder();
    } catch (reason) {
      console.error("[Agent] pick_folder failed:", reason);
      return;
    }
    const current = recordRef.current;
    if (typeof path !== "string" || !live.current || current === null) return;
    const filter = with_folder(current.file_filter, path);
    if (filter !== null) update_filter(filter, false);
  };

  const remove_folder = (path: string) => {
    const current = recordRef.current;
    if (current !== null) update_filter(without_folder(current.file_filter, path), false);
  };

  const reset_filter = async () => {
    if (!has_record()) return;
    const state = await saver.reset_filter();
    if (state !== null && live.current) {
      setRecord((shown) => adopt_host_record(state, shown, ["file_filter"]));
    }
  };

  const act = async (row: FindingRowData) => {
    setInFlight(row.key);
    const section = section_of[row.action];
    const show_error = (text: string | null) => {
      if (!live.current) return;
      setErrors((now) => {
        const rest = Object.fromEntries(
          Object.entries(now[section]).filter(([key]) => key !== row.key),
        );
        return { ...now, [section]: text === null ? rest : { ...rest, [row.key]: text } };
      });
    };
    show_error(null);
    const target = row.target;
    try {
      if (row.action === "bin") {
        const failures = await host.move_to_recycle_bin({ paths: [target as string] });
        if (Array.isArray(failures) && failures.length > 0) {
          const text = failures.join("; ");
          console.error(`[Agent] ${command_of[row.action]} failed:`, text);
          show_error(text);
          return;
        }
      } else if (row.action === "erase") {
        await host.empty_recycle_bin_item({ path: target as string });
      } else if (row.action === "disable") {
        await host.toggle_startup_program({ name: target as string, enabled: false });
      } else {
        await host.kill_process({ pid: target as number });
      }
      if (live.current) {
        setLatest((l) => {
          if (l === null) return l;
          if (row.action === "bin" || row.action === "erase") {
            return { ...l, files: l.files.filter((f) => f.path !== row.key) };
          }
          if (row.action === "disable") {
            return { ...l, startup: l.startup.filter((s) => s.name !== row.key) };
          }
          return { ...l, processes: l.processes.filter((p) => String(p.pid) !== row.key) };
        });
      }
    } catch (reason) {
      console.error(`[Agent] ${command_of[row.action]} failed:`, reason);
      // As the Activity page shows a process it could not end: the id, then the host's text.
      const text = run_error_text(reason);
      show_error(row.action === "close" ? `PID ${String(target)}: ${text}` : text);
    } finally {
      if (live.current) setInFlight(null);
    }
  };

  const on_action = (row: FindingRowData) => {
    void act(row);
  };

  const toggle = (id: SectionId) => {
    setExpanded((e) => ({ ...e, [id]: !e[id] }));
  };

  const focus_processes = () => {
    // Drawn open first, so that the scroll ends at the opened section's top.
    flushSync(() => {
      setExpanded((e) => ({ ...e, processes: true }));
    });
    processesRef.current?.scrollIntoView({ behavior: "smooth", block: "start" });
  };

  const review = () => {
    findingsRef.current?.scrollIntoView({ behavior: "smooth", block: "start" });
  };

  const pending = pending_count(latest);
  const pending_now = pending_card(latest, record);
  const activity = activity_line(record);
  const line = intensity_line(intensity);
  const to_profile = () => {
    dispatch_window_event(window_events.navigateTo, "profile");
  };
  const history = record === null ? [] : [...record.history].reverse().slice(0, 5);
  const figures = latest === null ? null : section_figures(latest);

  return (
    <div data-testid="agent-page" className="p-6 text-white">
      <header className="mb-5">
        <h1 className="flex items-center gap-2.5 text-[28px] font-extrabold">
          <LeafIcon size={20} />
          Tovra Agent
        </h1>
        <p className="text-sm text-white/65">Your always-on optimisation co-pilot</p>
      </header>

      <div className="grid grid-cols-[3fr_2fr] gap-4">
        <div data-testid="lifetime-card" className={card}>
          <div className="text-sm font-semibold text-white/80">Found by your Agent</div>
          <div className="mt-3 flex items-center gap-5">
            <BigValue
              parts={agent_co2_parts(record?.lifetime_co2_savings_g)}
              testid="lifetime-co2"
            />
            <div className="w-px self-stretch bg-white/20" />
            <BigValue
              parts={agent_energy_parts(record?.lifetime_energy_savings_kwh)}
              testid="lifetime-energy"
            />
          </div>
          <div className="mt-4 flex items-center gap-1.5 text-sm" data-testid="activity-line">
            {activity.active && <LeafIcon size={14} variant="sway" />}
            {activity.text}
          </div>
          <div className="mt-1 text-xs text-white/65" data-testid="intensity-line">
            {line.text}
            {line.link !== null && (
              <button
                type="button"
                onClick={to_profile}
                className="text-xs font-normal underline underline-offset-2 hover:text-white"
              >
                {line.link}
              </button>
            )}
          </div>
        </div>
        <AgentPreviewTile
          onRun={() => {
            void run();
          }}
          scanning={scanning}
          hasLatest={latest !== null}
          pending={latest === null ? null : pending}
          refreshKey={latest?.scanned_at ?? "initial"}
          onReview={review}
        />
      </div>

      {error !== null && (
        <p className="mt-3 text-sm text-[#fca5a5]" data-testid="scan-error">
          {`Scan failed: ${error}`}
        </p>
      )}

      <div className="mt-4 grid grid-cols-2 gap-4">
        <div className={card} data-testid="next-scan">
          <div className="text-sm font-semibold text-white/80">Next scan</div>
          <div className="mt-2 text-2xl font-bold">{next_scan_text(record)}</div>
          <div className="mt-1 text-xs text-white/70">
            {schedule_line(record, format_relative_time(record?.last_run))}
          </div>
        </div>
        <div className={card} data-testid="findings-pending">
          <div className="text-sm font-semibold text-white/80">Findings pending</div>
          <div className="mt-2 text-2xl font-bold">{pending_line(pending_now.count)}</div>
          <div className="mt-1 text-xs text-white/70">{pending_now.line}</div>
        </div>
      </div>

      <ScheduleCard
        value={record?.schedule ?? null}
        onChange={(schedule: Schedule) => {
          change_field({ schedule });
        }}
      />

      {latest !== null && figures !== null && (
        <>
          <h2 ref={findingsRef} className={heading} data-testid="latest-findings">
            {`Latest findings · ${fixed(pending)} pending`}
          </h2>
          <FindingsSection
            id="files"
            title="Files"
            count={figures.files.count}
            co2={figures.files.co2}
            kwh={figures.files.kwh}
            right={figures.files.count === 0 ? filter_summary(record) : null}
            expanded={expanded.files}
            onToggle={() => {
              toggle("files");
            }}
          >
            <PagedFindingList
              rows={file_rows(latest.files)}
              resetKey={latest.scanned_at}
              inFlight={inFlight}
              errors={errors.files}
              onAction={on_action}
            />
          </FindingsSection>
          <FindingsSection
            id="startup"
            title="Startup programs"
            count={figures.startup.count}
            co2={figures.startup.co2}
            kwh={figures.startup.kwh}
            expanded={expanded.startup}
            onToggle={() => {
              toggle("startup");
            }}
          >
            <PagedFindingList
              rows={startup_rows(latest.startup)}
              resetKey={latest.scanned_at}
              inFlight={inFlight}
              errors={errors.startup}
              onAction={on_action}
            />
          </FindingsSection>
          <div ref={processesRef}>
            <FindingsSection
              id="processes"
              title="Background processes"
              count={figures.processes.count}
              co2={figures.processes.co2}
              kwh={figures.processes.kwh}
              expanded={expanded.processes}
              onToggle={() => {
                toggle("processes");
              }}
            >
              <PagedFindingList
                rows={process_rows(latest.processes)}
                resetKey={latest.scanned_at}
                inFlight={inFlight}
                errors={errors.processes}
                onAction={on_action}
              />
            </FindingsSection>
          </div>
          <FindingsSection
            id="system"
            title="System health"
            count={null}
            co2={null}
            kwh={null}
            right={capitalize(latest.system.overall_health)}
            expanded={expanded.system}
            onToggle={() => {
              toggle("system");
            }}
          >
            <AgentSummaryCard summary={latest.system} onFocusProcesses={focus_processes} />
          </FindingsSection>
        </>
      )}

      <h2 className={heading}>Automation preferences</h2>
      <div className="glass-panel py-1" data-testid="trust-rows">
        {trust_rows.map(({ label, field }, i) => (
          <TrustRow
            key={field}
            label={label}
            value={record?.[field] ?? null}
            first={i === 0}
            onChange={(value: Trust) => {
              change_field({ [field]: value });
            }}
          />
        ))}
      </div>

      <h2 className={heading}>File scan settings</h2>
      {record === null ? (
        <p className="text-sm text-white/70">Loading settings...</p>
      ) : (
        <AgentFileFilterEditor
          filter={record.file_filter}
          onUpdate={update_filter}
          onAddFolder={() => {
            void add_folder();
          }}
          onRemoveFolder={remove_folder}
          onReset={() => {
            void reset_filter();
          }}
        />
      )}

      <h2 className={heading}>Recent runs</h2>
      <div className="glass-panel py-2" data-testid="recent-runs">
        {history.length === 0 ? (
          <p className="py-2 text-sm text-white/70">No runs yet</p>
        ) : (
          history.map((h, i) => (
            <div
              key={`${h.scanned_at}-${String(i)}`}
              data-testid="run-row"
              className={class_names(
                "flex items-center justify-between gap-3 py-2.5 text-sm",
                i !== 0 && "border-t border-white/12",
              )}
            >
              <span className="min-w-0 truncate">
                {`${format_relative_time(h.scanned_at)} · ${format_run_timestamp(h.scanned_at)} · ${fixed(h.candidate_count)} ${h.candidate_count === 1 ? "finding" : "findings"}`}
              </span>
              <span className="shrink-0 text-white/80">
                {`${format_agent_co2(h.total_co2_savings_g)} · ${format_agent_energy(h.total_energy_savings_kwh)}`}
              </span>
            </div>
          ))
        )}
      </div>

      {scanning && <ScanProgressOverlay progress={progress} status={status} />}
    </div>
  );
}
