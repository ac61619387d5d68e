// Figures of the system page's detail sections: footprint, core split, memory consumers,
// storage bars, network totals and temperature chips.
import type { EffectiveGridIntensity } from "../../model/grid_intensity";
import {
  finite,
  or_zero,
  type CpuRealtimeWatts,
  type FolderSize,
  type GpuEnergyStatus,
  type LiveProcess,
  type NetworkActivity,
  reference_cpu_watts,
} from "../../shell/host_records";

export { reference_cpu_watts, top_cpu_process } from "../../shell/host_records";

const known_process_names: ReadonlyMap<string, string> = new Map([
  ["chrome.exe", "Google Chrome"],
  ["msedge.exe", "Microsoft Edge"],
  ["msedgewebview2.exe", "Microsoft Edge (WebView)"],
  ["firefox.exe", "Firefox"],
  ["explorer.exe", "Windows Explorer"],
  ["duckduckgo.exe", "DuckDuckGo"],
  ["code.exe", "VS Code"],
  ["teams.exe", "Microsoft Teams"],
  ["slack.exe", "Slack"],
  ["discord.exe", "Discord"],
  ["spotify.exe", "Spotify"],
  ["zoom.exe", "Zoom"],
  ["outlook.exe", "Outlook"],
  ["winword.exe", "Microsoft Word"],
  ["excel.exe", "Microsoft Excel"],
  ["powerpnt.exe", "Microsoft PowerPoint"],
  ["acrobat.exe", "Adobe Acrobat"],
  ["figma.exe", "Figma"],
  ["notion.exe", "Notion"],
  ["onedrive.exe", "OneDrive"],
  ["dropbox.exe", "Dropbox"],
  ["1password.exe", "1Password"],
  ["loom.exe", "Loom"],
  ["signal.exe", "Signal"],
  ["whatsapp.exe", "WhatsApp"],
  ["taskhostw.exe", "Task Host"],
  ["svchost.exe", "Windows Service Host"],
  ["runtimebroker.exe", "Runtime Broker"],
  ["searchhost.exe", "Windows Search"],
  ["dwm.exe", "Desktop Window Manager"],
  ["antimalware service executable", "Windows Defender"],
  ["msmpeng.exe", "Windows Defender"],
  ["wudfhost.exe", "Windows Driver Framework"],
  ["app.exe", "Tovra"],
]);

/** A friendly name for a process: a known program's name, else the name without ".exe". */
export function process_display_name(name: string): string {
  return known_process_names.get(name.toLowerCase()) ?? name.replace(/\.exe$/i, "");
}

// --- Live carbon footprint ---

export interface Footprint {
  watts: number;
  grams_per_hour: number;
  grams_today: number;
}

export const joules_per_kwh = 3_600_000;

export function live_footprint(
  cpu: CpuRealtimeWatts | null,
  gpu: GpuEnergyStatus | null,
  g_per_kwh: number,
): Footprint {
  const watts = or_zero(cpu?.current_watts) + or_zero(gpu?.current_watts);
  const kwh_today =
    (or_zero(cpu?.accumulated_joules_today) + or_zero(gpu?.accumulated_joules_today)) /
    joules_per_kwh;
  return {
    watts,
    grams_per_hour: (watts * g_per_kwh) / 1000,
    grams_today: kwh_today * g_per_kwh,
  };
}

/** The line that names the intensity behind the footprint's figures. */
export function footprint_basis(grid: EffectiveGridIntensity): string {
  if (grid.country === null) {
    return `Based on global grid average (${grid.gPerKwh.toFixed(0)} g CO2/kWh).`;
  }
  // The figure named is the one the footprint used: with a provider, its tier's share of the
  // country's average, as on every other page.
  const shown = grid.gPerKwh.toFixed(0);
  const name = grid.countryName ?? grid.country;
  if (grid.provider !== null && grid.tierLabel !== null) {
    return `Based on ${name} grid intensity and your provider ${grid.provider} (Tier ${grid.tierLabel}): ${shown} g CO2/kWh.`;
  }
  return `Based on ${name} grid intensity (${shown} g CO2/kWh).`;
}

// --- Processor deep dive ---

/** Named with `reference_cpu_watts`, used only when the host gives no rated power. */
export const reference_cpu_name = "13th Gen Intel i7";
export const performance_share = 0.65;
export const efficiency_share = 0.35;

export interface CoreGroup {
  count: number;
  load: number;
  watts: number;
}

export interface CoreSplit {
  /** False for a processor whose cores are all of one kind: `performance` then holds them all. */
  hybrid: boolean;
  performance: CoreGroup;
  efficiency: CoreGroup;
}

function mean(values: readonly number[]): number {
  return values.length === 0 ? 0 : values.reduce((a, b) => a + b, 0) / values.length;
}

/**
 * Groups the per-core loads by the kinds of core the host names: the efficiency cores at
 * `efficiency_positions`, the performance cores the rest. A processor without efficiency cores
 * (or with nothing but them) has one group, drawing up to the whole `tdp_watts`.
 */
export function split_cores(
  per_core: readonly number[],
  efficiency_positions: readonly number[] = [],
  tdp_watts: number = reference_cpu_watts,
): CoreSplit {
  const loads = per_core.map(or_zero);
  const efficient = new Set(efficiency_positions.filter((i) => i >= 0 && i < loads.length));
  const hybrid = efficient.size > 0 && efficient.size < loads.length;
  const p = hybrid ? loads.filter((_, i) => !efficient.has(i)) : loads;
  const e = hybrid ? loads.filter((_, i) => efficient.has(i)) : [];
  const p_load = mean(p);
  const e_load = mean(e);
  return {
    hybrid,
    performance: {
      count: p.length,
      load: p_load,
      watts: (p_load / 100) * tdp_watts * (hybrid ? performance_share : 1),
    },
    efficiency: {
      count: e.length,
      load: e_load,
      watts: (e_load / 100) * tdp_watts * efficiency_share,
    },
  };
}

export function core_load_color(load: number): string {
  if (load >= 70) return "#ef4444";
  if (load >= 40) return "#fbbf24";
  return "#1ECB77";
}

// --- Memory usage ---

export function memory_percent(used_gb: unknown, total_gb: unknown): number {
  const total = or_zero(total_gb);
  return total === 0 ? 0 : (or_zero(used_gb) / total) * 100;
}

export function memory_bar_color(percent: number): string {
  if (percent >= 85) return "#ef4444";
  if (percent >= 65) return "#fbbf24";
  return "#1ECB77";
}

export const high_memory_percent = 75;

export interface MemoryConsumer {
  name: string;
  memory_mb: number;
  instances: number;
}

export const memory_consumer_rows = 10;

/** Processes grouped by name in any case, largest total memory first, the first ten. */
export function memory_consumers(processes: readonly LiveProcess[]): MemoryConsumer[] {
  const groups = new Map<string, MemoryConsumer>();
  for (const p of processes) {
    const name = typeof p.name === "string" ? p.name : "";
    const key = name.toLowerCase();
    const group = groups.get(key);
    if (group === undefined) {
      groups.set(key, {
        name: process_display_name(name),
        memory_mb: or_zero(p.memory_mb),
        instances: 1,
      });
    } else {
      group.memory_mb += or_zero(p.memory_mb);
      group.instances += 1;
    }
  }
  return [...groups.values()]
    .sort((a, b) => b.memory_mb - a.memory_mb)
    .slice(0, memory_consumer_rows);
}

/** A consumer's share of the machine's memory, as a bar width in percent. */
export function consumer_bar_percent(memory_mb: number, total_gb: unknown): number {
  const total = or_zero(total_gb);
  return total === 0 ? 0 : Math.min((memory_mb / (total * 1024)) * 100, 100);
}

// --- Storage breakdown ---

const system_folders = new Set([
  "Windows",
  "Program Files",
  "Program Files (x86)",
  "AppData (apps)",
]);

export function is_system_folder(name: string): boolean {
  return system_folders.has(name);
}

export interface StorageBar {
  name: string;
  size_gb: number;
  percent: number;
  system: boolean;
}

export function storage_bars(folders: readonly FolderSize[]): StorageBar[] {
  const largest = Math.max(0, ...folders.map((f) => or_zero(f.size_gb)));
  const scale = largest === 0 ? 1 : largest;
  return folders.map((f) => {
    const name = typeof f.name === "string" ? f.name : "";
    const size_gb = or_zero(f.size_gb);
    return {
      name,
      size_gb,
      percent: Math.min((size_gb / scale) * 100, 100),
      system: is_system_folder(name),
    };
  });
}

/** The Downloads folder's size when it is worth cleaning (above 0.5 GB), else null. */
export function downloads_to_clean(folders: readonly FolderSize[]): number | null {
  const downloads = folders.find((f) => f.name === "Downloads");
  const size = finite(downloads?.size_gb);
  return size !== null && size > 0.5 ? size : null;
}

// --- Network activity ---

/** Traffic in megabytes: from 1,024 MB on in gigabytes with two decimals. */
export function traffic_text(mb: number): string {
  return mb >= 1024 ? `${(mb / 1024).toFixed(2)} GB` : `${mb.toFixed(1)} MB`;
}

export function network_idle(activity: NetworkActivity): boolean {
  return (
    or_zero(activity.current_download_mbps) < 0.05 &&
    or_zero(activity.current_upload_mbps) < 0.05 &&
    or_zero(activity.total_download_mb_today) < 1 &&
    or_zero(activity.total_upload_mb_today) < 1
  );
}

// --- Temperatures ---

export interface ChipColors {
  background: string;
  border: string;
  accent: string;
}

export function temperature_chip_colors(celsius: number): ChipColors {
  if (celsius > 80) {
    return {
      background: "rgba(239,68,68,0.15)",
      border: "rgba(239,68,68,0.3)",
      accent: "#fca5a5",
    };
  }
  if (celsius > 60) {
    return {
      background: "rgba(245,158,11,0.15)",
      border: "rgba(245,158,11,0.3)",
      accent: "#fcd34d",
    };
  }
  return {
    background: "rgba(30,203,119,0.12)",
    border: "rgba(30,203,119,0.25)",
    accent: "#86efac",
  };
}
