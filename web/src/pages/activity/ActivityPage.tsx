// The activity page: what runs, what starts with Windows and how long the machine is up.
import { AppWindow, HardDrive, Rocket } from "lucide-react";
import { memo, useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import type { DailySnapshot } from "../../hosted/daily_stats";
import { usePoll } from "../../shell/use_poll";
import { LeafIcon } from "../../shell/widgets/LeafIcon";
import { LoadingScreen } from "../../shell/widgets/LoadingScreen";
import { RefreshButton } from "../../shell/widgets/RefreshButton";
import {
  count_recommended_to_disable,
  dedupe_startup_programs,
  group_detailed_processes,
  group_live_processes,
  memory_card_parts,
  type GroupedProcesses,
  type ProcessGroup,
  type StartupProgram,
} from "./activity_model";
import { ProcessSections } from "./ProcessSections";
import { StartupSection } from "./StartupSection";
import { ErrorBox } from "./table_widgets";
import { load_weekly_activity } from "./weekly_load";
import {
  FastStartupCard,
  ShutdownDialog,
  WeeklyChart,
  type SleepHibernateStats,
} from "./WeeklySection";
import { host } from "../../shell/host_commands";

export const process_refresh_ms = 30_000;
export const cpu_poll_ms = 5_000;

interface LiveMemory {
  used: number;
  total: number;
}

function error_text(reason: unknown): string {
  return reason instanceof Error ? reason.message : String(reason);
}

function gb(mb: number): string {
  return (mb / 1024).toFixed(1);
}

function memory_sum(groups: readonly ProcessGroup[]): number {
  return groups.reduce((sum, g) => sum + g.totalMemoryMB, 0);
}

const SummaryCard = memo(function SummaryCard({
  label,
  value,
  line,
  icon,
}: {
  label: string;
  value: string;
  line: string;
  icon: ReactNode;
}) {
  return (
    <div
      className="min-w-0 flex-1 rounded-2xl p-4 text-white"
      style={{
        background: "linear-gradient(135deg, #0914C1 0%, #1ECB77 100%)",
        boxShadow: "0 4px 16px rgba(0,0,0,0.2)",
      }}
      data-testid="summary-card"
    >
      <div className="flex items-center justify-between text-xs text-white/80">
        {label}
        <span className="rounded-lg p-1.5" style={{ background: "rgba(255,255,255,0.2)" }}>
          {icon}
        </span>
      </div>
      <div className="mt-1 truncate text-2xl font-semibold">{value}</div>
      {/* The memory card's line is long at this width: it wraps rather than being cut. */}
      <div className="mt-1 text-xs break-words text-white/80" data-testid="summary-line">
        {line}
      </div>
    </div>
  );
});

// The summary cards' icons, made once so that the cards keep equal props between polls.
const apps_icon = <AppWindow size={16} />;
const memory_icon = <HardDrive size={16} />;
const startup_icon = <Rocket size={16} />;

export function ActivityPage() {
  const shown = useRef(true);
  const isShown = useCallback(() => shown.current, []);
  const [lists, setLists] = useState<GroupedProcesses>({ apps: [], background: [] });
  const [startup, setStartup] = useState<StartupProgram[]>([]);
  const [week, setWeek] = useState<DailySnapshot[]>([]);
  const [sleep, setSleep] = useState<SleepHibernateStats | null>(null);
  const [memory, setMemory] = useState<LiveMemory | null>(null);
  const [cpuWatts, setCpuWatts] = useState(0);
  const [lastUpdated, setLastUpdated] = useState("");
  const [pageError, setPageError] = useState<string | null>(null);
  const [ready, setReady] = useState(false);
  const [refreshing, setRefreshing] = useState(true);
  const [startupLoading, setStartupLoading] = useState(true);
  const [shutdownOpen, setShutdownOpen] = useState(false);

  const stamp = useCallback(() => {
    setLastUpdated(
      new Date().toLocaleTimeString(undefined, {
        hour: "2-digit",
        minute: "2-digit",
        second: "2-digit",
      }),
    );
  }, []);

  /** Stores the live memory when present; answers the uptime in seconds, 0 on any failure. */
  const read_live_metrics = useCallback(async (): Promise<number> => {
    try {
      const metrics = (await host.get_live_system_metrics()) as {
        memory?: { used_gb?: unknown; total_gb?: unknown };
        uptime_seconds?: unknown;
      } | null;
      const used = metrics?.memory?.used_gb;
      const total = metrics?.memory?.total_gb;
      if (shown.current && typeof used === "number" && typeof total === "number") {
        setMemory({ used, total });
      }
      const uptime = metrics?.uptime_seconds;
      return typeof uptime === "number" && Number.isFinite(uptime) ? uptime : 0;
    } catch {
      return 0;
    }
  }, []);

  const store_weekly = useCallback(async () => {
    const merged = await load_weekly_activity(isShown, (s) => {
      if (shown.current) setSleep(s);
    });
    if (merged !== null && shown.current) setWeek(merged);
  }, [isShown]);

  /** Processes and startup programs together; throws the first failure's text. */
  const load_lists = useCallback(async () => {
    const [processes, programs, uptime] = await Promise.all([
      host.get_detailed_processes(),
      host.get_startup_programs(),
      read_live_metrics(),
    ]);
    if (!shown.current) return;
    setLists(group_detailed_processes(processes, uptime));
    setStartup(dedupe_startup_programs(programs));
    stamp();
  }, [read_live_metrics, stamp]);

  const full_load = useCallback(async () => {
    setStartupLoading(true);
    try {
      await load_lists();
    } catch (reason) {
      if (shown.current) setPageError(error_text(reason));
    } finally {
      if (shown.current) {
        setRefreshing(false);
        setStartupLoading(false);
      }
    }
  }, [load_lists]);

  const refresh = useCallback(async () => {
    setRefreshing(true);
    setPageError(null);
    setStartupLoading(true);
    try {
      await load_lists();
      if (shown.current) void store_weekly();
    } catch (reason) {
      if (shown.current) setPageError(error_text(reason));
    } finally {
      if (shown.current) {
        setRefreshing(false);
        setStartupLoading(false);
      }
    }
  }, [load_lists, store_weekly]);

  const refresh_processes = useCallback(async () => {
    try {
      const [processes, uptime] = await Promise.all([
        host.get_detailed_processes(),
        read_live_metrics(),
      ]);
      if (!shown.current) return;
      setLists(group_detailed_processes(processes, uptime));
      stamp();
    } catch {
      // The next refresh tries again; the page keeps what it shows.
    }
  }, [read_live_metrics, stamp]);

  const reload_startup = useCallback(async () => {
    setStartupLoading(true);
    try {
      const programs = await host.get_startup_programs();
      if (shown.current) setStartup(dedupe_startup_programs(programs));
    } catch (reason) {
      if (shown.current) setPageError(error_text(reason));
    } finally {
      if (shown.current) setStartupLoading(false);
    }
  }, []);

  const shut_down = useCallback(async () => {
    setShutdownOpen(false);
    try {
      await host.shutdown_computer();
    } catch (reason) {
      if (shown.current) setPageError(error_text(reason));
    }
  }, []);

  const poll_cpu = useCallback(async () => {
    try {
      const answer = (await host.get_cpu_realtime_watts()) as { current_watts?: unknown } | null;
      const watts = answer?.current_watts;
      if (shown.current)
        setCpuWatts(typeof watts === "number" && Number.isFinite(watts) ? watts : 0);
    } catch {
      // Keep the last figure.
    }
  }, []);

  useEffect(() => {
    shown.current = true;
    const open = async () => {
      try {
        const live = await host.get_live_processes();
        if (shown.current) {
          setLists(group_live_processes(live));
          stamp();
          setRefreshing(false);
        }
      } catch {
        // The full load below fills the tables.
      }
      await Promise.allSettled([full_load(), store_weekly()]);
      if (shown.current) setReady(true);
    };
    void open();
    return () => {
      shown.current = false;
    };
  }, [full_load, store_weekly, stamp]);

  usePoll(poll_cpu, cpu_poll_ms, { immediate: true });
  usePoll(refresh_processes, process_refresh_ms);

  // Stable, so the sections that take them are not drawn again at every poll.
  const open_shutdown = useCallback(() => {
    setShutdownOpen(true);
  }, []);
  const refresh_in_background = useCallback(() => {
    void refresh_processes();
  }, [refresh_processes]);

  if (!ready) return <LoadingScreen title="Activity Tracker" message="Loading activity data..." />;

  const { apps, background } = lists;
  const apps_mb = memory_sum(apps);
  const bg_mb = memory_sum(background);
  // The parts never exceed the whole the card shows.
  const parts = memory_card_parts(memory ? memory.used * 1024 : null, apps_mb, bg_mb);
  const split = `${gb(parts.apps)} GB apps, ${gb(parts.background)} GB background`;

  return (
    <div className="p-6 text-white" data-testid="activity-page">
      <header className="flex items-start justify-between gap-4">
        <div>
          <h1 className="flex items-center gap-2 text-2xl font-semibold">
            <LeafIcon size={20} />
            Activity Tracker
          </h1>
          <p className="mt-1 text-sm text-white/70">
            Monitor and manage running applications and startup programs
          </p>
        </div>
        <div className="flex items-center gap-3 text-xs text-white/70">
          <span data-testid="last-updated">{`Last updated: ${lastUpdated === "" ? "--:--" : lastUpdated}`}</span>
          <RefreshButton onClick={() => void refresh()} refreshing={refreshing} />
        </div>
      </header>

      {pageError !== null && <ErrorBox text={pageError} testId="page-error" />}

      <div className="mt-4 flex gap-4">
        <SummaryCard
          label="Total Applications"
          value={String(apps.length + background.length)}
          line={`${String(apps.length)} foreground, ${String(background.length)} background`}
          icon={apps_icon}
        />
        <SummaryCard
          label="Total Memory Usage"
          value={memory ? `${memory.used.toFixed(1)} GB` : `${gb(apps_mb + bg_mb)} GB`}
          line={memory ? `of ${memory.total.toFixed(1)} GB total · ${split}` : split}
          icon={memory_icon}
        />
        <SummaryCard
          label="Startup Programs"
          value={String(startup.length)}
          line={`${String(count_recommended_to_disable(startup))} recommended to disable`}
          icon={startup_icon}
        />
      </div>

      <WeeklyChart week={week} today={new Date().toDateString()} />
      {sleep && <FastStartupCard stats={sleep} onShutdown={open_shutdown} />}

      <p className="mt-4 text-xs italic text-white/60">
        Per-app energy and emissions are estimated from each app&apos;s share of CPU usage.
      </p>

      <ProcessSections
        apps={apps}
        background={background}
        cpuWatts={cpuWatts}
        refreshProcesses={refresh_in_background}
        isShown={isShown}
      />
      <StartupSection
        programs={startup}
        loading={startupLoading}
        reload={reload_startup}
        isShown={isShown}
      />

      {shutdownOpen && (
        <ShutdownDialog
          onConfirm={() => void shut_down()}
          onClose={() => {
            setShutdownOpen(false);
          }}
        />
      )}
    </div>
  );
}
