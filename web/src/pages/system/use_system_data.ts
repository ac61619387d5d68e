// The system page's live values: the first load (also run by Refresh), the one storage call
// and the 5 s poll. Nothing is kept between visits.
import { useCallback, useEffect, useRef, useState } from "react";
import { kept } from "../../shell/kept";
import { usePoll } from "../../shell/use_poll";
import {
  as_list,
  as_record,
  type ComponentTemperature,
  type CpuRealtimeWatts,
  type FolderSize,
  type GpuEnergyStatus,
  type GpuInfo,
  type LiveMetrics,
  type LiveProcess,
  type NetworkActivity,
  type SystemHealthScore,
} from "../../shell/host_records";
import { failure_text } from "./system_figures";
import { host, type AskCommandName } from "../../shell/host_commands";

export const first_load_limit_ms = 10_000;
export const ready_limit_ms = 10_000;
export const poll_interval_ms = 5_000;

export interface SystemValues {
  metrics: LiveMetrics | null;
  processes: LiveProcess[];
  temperatures: ComponentTemperature[];
  gpu: GpuEnergyStatus | null;
  gpu_names: string[];
  cpu_watts: CpuRealtimeWatts | null;
  network: NetworkActivity | null;
  score: SystemHealthScore | null;
  storage: FolderSize[] | null;
  metrics_loading: boolean;
  gpu_loading: boolean;
  refreshing: boolean;
  storage_loading: boolean;
  ready: boolean;
  error: string | null;
  last_updated: Date | null;
}

const initial: SystemValues = {
  metrics: null,
  processes: [],
  temperatures: [],
  gpu: null,
  gpu_names: [],
  cpu_watts: null,
  network: null,
  score: null,
  storage: null,
  metrics_loading: true,
  gpu_loading: true,
  refreshing: true,
  storage_loading: true,
  ready: false,
  error: null,
  last_updated: null,
};

/** Races a call against its own timer; a late call fails with "<short name> timed out". */
export function within<T>(call: Promise<T>, limit_ms: number, short_name: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => {
      reject(new Error(`${short_name} timed out`));
    }, limit_ms);
    call.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (reason: unknown) => {
        clearTimeout(timer);
        reject(reason); // eslint-disable-line @typescript-eslint/prefer-promise-reject-errors -- the host rejects with texts
      },
    );
  });
}

// How each answer becomes the value the page keeps; a malformed answer counts as a failure.
const read_metrics = (answer: unknown) => as_record(answer, "live metrics") as LiveMetrics;
const read_processes = (answer: unknown) => as_list(answer) as LiveProcess[];
const read_temperatures = (answer: unknown) => as_list(answer) as ComponentTemperature[];
const read_gpu = (answer: unknown) => as_record(answer, "GPU status") as GpuEnergyStatus;
const read_cpu_watts = (answer: unknown) => as_record(answer, "CPU watts") as CpuRealtimeWatts;
const read_network = (answer: unknown) => as_record(answer, "network activity") as NetworkActivity;
const read_score = (answer: unknown) => as_record(answer, "health score") as SystemHealthScore;
const read_gpu_names = (answer: unknown) =>
  as_list((answer as GpuInfo | null)?.names).filter((n): n is string => typeof n === "string");

type Patch = Partial<SystemValues>;

export interface SystemData {
  values: SystemValues;
  /** Runs the first load again. */
  refresh: () => void;
  /** Shows a failure in the error banner until the next first load. */
  show_error: (text: string) => void;
}

export function useSystemData(): SystemData {
  const [values, setValues] = useState<SystemValues>(initial);
  const shown = useRef(true);

  const apply = useCallback((patch: Patch | ((shown: SystemValues) => Patch)) => {
    if (!shown.current) return;
    setValues((v) => ({ ...v, ...(typeof patch === "function" ? patch(v) : patch) }));
  }, []);

  const first_load = useCallback(async () => {
    if (!shown.current) return;
    apply({ refreshing: true, metrics_loading: true, gpu_loading: true, error: null });

    const timed = <T>(
      command: AskCommandName,
      short_name: string,
      read: (answer: unknown) => T,
      store: (value: T) => Patch,
      on_failure: (reason: unknown) => Patch = () => ({}),
    ): Promise<void> =>
      within(host[command](), first_load_limit_ms, short_name)
        .then(read)
        .then(
          (value) => {
            apply(store(value));
          },
          (reason: unknown) => {
            console.error(`[System] ${command} failed:`, reason);
            apply(on_failure(reason));
          },
        );

    await Promise.allSettled([
      timed(
        "get_live_system_metrics",
        "metrics",
        read_metrics,
        (metrics) => ({ metrics, metrics_loading: false, last_updated: new Date() }),
        (reason) => ({
          metrics_loading: false,
          error: failure_text(reason, "Failed to load metrics"),
        }),
      ),
      timed("get_live_processes", "processes", read_processes, (processes) => ({ processes })),
      timed("get_component_temperatures", "temperatures", read_temperatures, (temperatures) => ({
        temperatures,
      })),
      timed(
        "get_gpu_energy_status",
        "gpu",
        read_gpu,
        (gpu) => ({ gpu, gpu_loading: false }),
        () => ({ gpu_loading: false }),
      ),
      timed("get_network_activity", "network", read_network, (network) => ({ network })),
      timed("get_cpu_realtime_watts", "cpu_watts", read_cpu_watts, (cpu_watts) => ({
        cpu_watts,
      })),
      timed("get_system_health_score", "health", read_score, (score) => ({ score })),
      // The adapter names have no time limit: a hanging query only keeps Refresh spinning.
      host
        .get_gpu_info()
        .then(read_gpu_names)
        .then(
          (gpu_names) => {
            apply({ gpu_names });
          },
          (reason: unknown) => {
            console.error("[System] get_gpu_info failed:", reason);
          },
        ),
    ]);
    apply({ refreshing: false, ready: true });
  }, [apply]);

  // One poll cycle: all six answers are stored together, or none.
  const poll = useCallback(async () => {
    try {
      const [metrics, processes, gpu, network, cpu_watts, score] = await Promise.all([
        host.get_live_system_metrics().then(read_metrics),
        host.get_live_processes().then(read_processes),
        host.get_gpu_energy_status().then(read_gpu),
        host.get_network_activity().then(read_network),
        host.get_cpu_realtime_watts().then(read_cpu_watts),
        host.get_system_health_score().then(read_score),
      ]);
      apply((v) => ({
        metrics: kept(v.metrics, metrics),
        processes: kept(v.processes, processes),
        gpu: kept(v.gpu, gpu),
        network: kept(v.network, network),
        cpu_watts: kept(v.cpu_watts, cpu_watts),
        score: kept(v.score, score),
        last_updated: new Date(),
      }));
    } catch {
      // A failing cycle changes nothing; the next one tries again.
    }
  }, [apply]);

  useEffect(() => {
    shown.current = true;
    void first_load();
    host
      .get_storage_breakdown()
      .then((answer) => as_list(answer) as FolderSize[])
      .then(
        (storage) => {
          apply({ storage, storage_loading: false });
        },
        (reason: unknown) => {
          console.error("[System] get_storage_breakdown failed:", reason);
          apply({ storage_loading: false });
        },
      );
    const ready_timer = setTimeout(() => {
      apply({ ready: true });
    }, ready_limit_ms);
    return () => {
      shown.current = false;
      clearTimeout(ready_timer);
    };
  }, [apply, first_load]);

  usePoll(poll, poll_interval_ms);

  const refresh = useCallback(() => {
    void first_load();
  }, [first_load]);

  const show_error = useCallback(
    (text: string) => {
      apply({ error: text });
    },
    [apply],
  );

  return { values, refresh, show_error };
}
