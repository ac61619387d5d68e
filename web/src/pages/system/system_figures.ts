// Display rules of the system page: bands, the score ring, uptime and the hardware cards.
import { finite, type GpuEnergyStatus, type LiveDisk } from "../../shell/host_records";

export type Tone = "healthy" | "warning" | "critical";

export interface BadgeStyle {
  text: string;
  tone: Tone;
}

export const healthy_color = "#1ECB77";
export const moderate_color = "#F59E0B";
export const critical_color = "#EF4444";

export function band_color(band: string | null | undefined): string {
  if (band === "healthy") return healthy_color;
  if (band === "moderate") return moderate_color;
  return critical_color;
}

export function band_tone(band: string | null | undefined): Tone {
  if (band === "healthy") return "healthy";
  if (band === "moderate") return "warning";
  return "critical";
}

/** The word for a band out of three (healthy, moderate, anything else). */
export function band_word(
  band: string | null | undefined,
  words: readonly [string, string, string],
): string {
  if (band === "healthy") return words[0];
  if (band === "moderate") return words[1];
  return words[2];
}

export function band_badge(
  band: string | null | undefined,
  words: readonly [string, string, string],
): BadgeStyle {
  return { text: band_word(band, words), tone: band_tone(band) };
}

/** An absent score band reads as "good", as the ring does. */
export function score_band_badge(score_band: string | null | undefined): BadgeStyle {
  switch (score_band ?? "good") {
    case "healthy":
      return { text: "Healthy", tone: "healthy" };
    case "good":
      return { text: "Good", tone: "healthy" };
    case "moderate":
      return { text: "Moderate", tone: "warning" };
    default:
      return { text: "Needs Attention", tone: "critical" };
  }
}

export function score_ring_color(score_band: string | null | undefined): string {
  const band = score_band ?? "good";
  if (band === "healthy" || band === "good") return healthy_color;
  if (band === "moderate") return moderate_color;
  return critical_color;
}

export const ring_radius = 60;
export const ring_circumference = 2 * Math.PI * ring_radius;

/** The length of the ring's track left uncovered by the displayed score. */
export function ring_dash_offset(displayed: number): number {
  const share = Math.min(Math.max(displayed, 0), 100) / 100;
  return ring_circumference * (1 - share);
}

export const score_animation_ms = 500;

/** The displayed score `elapsed_ms` into an animation from `from` towards `target`. */
export function animated_score(from: number, target: number, elapsed_ms: number): number {
  const progress = Math.min(Math.max(elapsed_ms, 0) / score_animation_ms, 1);
  return from + (target - from) * progress;
}

export interface UptimeParts {
  days: number;
  hours: number;
  minutes: number;
}

export function split_uptime(seconds: number): UptimeParts {
  const s = Math.max(0, Math.floor(seconds));
  return {
    days: Math.floor(s / 86_400),
    hours: Math.floor((s % 86_400) / 3_600),
    minutes: Math.floor((s % 3_600) / 60),
  };
}

/** The uptime as number and unit pieces ("2", "d ", "5", "h"), so units can be styled apart. */
export function uptime_pieces(seconds: number): [number, string][] {
  const { days, hours, minutes } = split_uptime(seconds);
  if (seconds < 3_600) return [[minutes, "m"]];
  if (seconds < 86_400) {
    return [
      [hours, "h "],
      [minutes, "m"],
    ];
  }
  return [
    [days, "d "],
    [hours, "h"],
  ];
}

export function uptime_text(seconds: number): string {
  return uptime_pieces(seconds)
    .map(([n, unit]) => `${n}${unit}`)
    .join("");
}

export function uptime_detail(seconds: number): string {
  const { days } = split_uptime(seconds);
  if (days < 1) return "Less than a day";
  return `${days} ${days === 1 ? "day" : "days"} running`;
}

export const uptime_bar_days = 7;

export function uptime_bar_percent(seconds: number): number {
  return Math.min((seconds / 86_400 / uptime_bar_days) * 100, 100);
}

export const long_uptime_days = 3;

/** Whole days of uptime when they call for the shutdown banner, else null. */
export function long_uptime(seconds: number | null | undefined): number | null {
  const s = finite(seconds);
  if (s === null) return null;
  const { days } = split_uptime(s);
  return days >= long_uptime_days ? days : null;
}

/** A bar's fill colour; a threshold of 0 or none counts as not given. */
export function usage_bar_fill(
  percent: number,
  warning?: number | null,
  critical?: number | null,
  color?: string | null,
): string {
  if (color) return color;
  if (critical && percent >= critical) return "#ef4444";
  if (warning && percent >= warning) return "#f59e0b";
  return "linear-gradient(90deg, #0914C1, #1ECB77)";
}

/** Gigabytes as the host sent them, in their shortest form (16.0 prints as 16). */
export function gb(value: number | null | undefined): string {
  const v = finite(value);
  return v === null ? "?" : String(v);
}

export function used_of_total(disk_or_memory: { used_gb?: number; total_gb?: number }): string {
  return `${gb(disk_or_memory.used_gb)} / ${gb(disk_or_memory.total_gb)} GB`;
}

export function fixed(value: number | null | undefined, decimals: number): string {
  return (finite(value) ?? 0).toFixed(decimals);
}

export function cpu_subtitle(name: string, physical_cores: unknown, cores: unknown): string {
  return `${name} · ${String(finite(physical_cores) ?? "?")}c/${String(finite(cores) ?? "?")}t`;
}

export interface GpuSubtitle {
  text: string;
  /** The full list of names, shown on hover; null when there is nothing more to show. */
  all: string | null;
}

/** What the graphics card names as the GPU: the host's names, else a word for the source. */
export function gpu_subtitle(
  names: readonly string[],
  status: GpuEnergyStatus | null,
  gpu_loading: boolean,
): GpuSubtitle {
  const [first, ...rest] = names;
  if (first !== undefined) {
    return {
      text: rest.length > 0 ? `${first} (and ${rest.length} more)` : first,
      all: names.join(", "),
    };
  }
  if (status === null) return { text: gpu_loading ? "Loading..." : "Unavailable", all: null };
  if (status.source === "nvidia") return { text: "NVIDIA GPU", all: null };
  if (status.source === "intel_igpu") return { text: "Intel iGPU", all: null };
  return { text: "Not detected", all: null };
}

export function gpu_tracked(status: GpuEnergyStatus | null): boolean {
  return status !== null && status.source !== "unavailable";
}

/** "Loading..." while the matching call is pending, "Unavailable" once it has failed. */
export function missing_value(loading: boolean): string {
  return loading ? "Loading..." : "Unavailable";
}

export function storage_subtitle(disk: LiveDisk | undefined): string {
  return disk ? `Local Disk (${disk.mount_point ?? ""})` : "Local Disk";
}

/** The text of a failure as the page shows it. */
export function failure_text(reason: unknown, fallback: string): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error && reason.message !== "") return reason.message;
  return fallback;
}

export const score_tip =
  "Each signal (uptime, disk, RAM, CPU, GPU) is rated Healthy, Moderate, or Critical, then weighted: uptime and disk count for 25 percent each, RAM 20 percent, CPU and GPU 15 percent each. Any Critical signal caps the score at 70; two or more signals at Moderate or worse caps it at 85. 90+ is Excellent, 75+ Good, 60+ Moderate, below that Needs Attention. See Insights for the full methodology.";

export function cpu_watts_tip(physical_cores: unknown, cores: unknown): string {
  return `Watts = utilization × CPU TDP (${String(finite(physical_cores) ?? "?")} physical cores, ${String(finite(cores) ?? "?")} threads). Idle draws a few watts; sustained heavy load can approach the package TDP. Cumulative joules feed the Live carbon footprint section.`;
}

export function gpu_tip(joules_today: number | null | undefined): string {
  return `GPUs consume electricity to run. Idle draws ~0.3 W; video playback ~1–3 W; gaming or AI workloads can reach 5–15 W on integrated graphics. ${fixed((finite(joules_today) ?? 0) / 3600, 1)} Wh today`;
}
