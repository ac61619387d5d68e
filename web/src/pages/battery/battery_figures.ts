// The battery page's figures: battery colours, the cost of a charge, the component
// estimate, the forecast and the startup tip.
import { country_price, type CountryPrice } from "../../model/prices";
import {
  grid_intensity_for,
  stored_onboarding_country,
  stored_onboarding_provider,
} from "../../model/grid_intensity";
import {
  finite,
  or_zero,
  reference_cpu_watts,
  top_cpu_process,
  type LiveMetrics,
  type LiveProcess,
} from "../../shell/host_records";

export interface BatteryReport {
  present?: boolean;
  design_capacity_mwh?: number | null;
  full_charge_capacity_mwh?: number | null;
  health_percent?: number | null;
  cycle_count?: number | null;
  charge_percent?: number | null;
  status?: string | null;
}

export type PowerMode = "eco" | "balanced" | "performance";

export interface PowerModeOption {
  mode: PowerMode;
  emoji: string;
  label: string;
  description: string;
  impact: string | null;
}

export const power_mode_options: readonly PowerModeOption[] = [
  {
    mode: "eco",
    emoji: "🌿",
    label: "Eco",
    description: "Extends battery life. Reduces CPU speed and screen brightness.",
    impact: "+25% battery life",
  },
  {
    mode: "balanced",
    emoji: "⚖️",
    label: "Balanced",
    description: "Default Windows setting. Good balance of performance and battery.",
    impact: null,
  },
  {
    mode: "performance",
    emoji: "⚡",
    label: "Performance",
    description: "Maximum speed. Uses more power and reduces battery life.",
    impact: "-20% battery life",
  },
];

export const power_mode_notes: Partial<Record<string, string>> = {
  eco: "Eco mode reduces CPU clock speed and screen brightness via Windows Power Saver plan. Background app activity is also reduced by Windows.",
  performance:
    "Performance mode removes CPU throttling limits. Battery drain increases significantly during heavy workloads.",
};

export const health_tip =
  "Measured by comparing your battery's current maximum charge capacity against its original design capacity. Sourced from Windows battery report.";
export const cycles_tip =
  "One cycle = one full 0-100% charge. Most laptop batteries are rated for 300-500 cycles before noticeable degradation. At 500+ cycles expect reduced battery life.";

const green = "#1ECB77";
const amber = "#fbbf24";
const red = "#ef4444";

export function health_color(percent: number): string {
  if (percent >= 80) return green;
  if (percent >= 50) return amber;
  return red;
}

export function cycles_color(cycles: number): string {
  if (cycles < 300) return green;
  if (cycles <= 700) return amber;
  return red;
}

export function charge_color(percent: number): string {
  if (percent >= 50) return green;
  if (percent >= 20) return amber;
  return red;
}

export function status_tone(status: string): "healthy" | "warning" {
  return status === "Charging" || status === "Full" ? "healthy" : "warning";
}

/** Whether the report describes a battery at all. */
export function battery_present(report: BatteryReport | null): report is BatteryReport {
  return report !== null && report.present === true;
}

/**
 * The rates the page's carbon and money figures use: CO2 at the effective intensity of the
 * stored country and provider (the global default without a country) and money from the
 * country's price record (the Netherlands for a country without one).
 */
export interface ChargeRates {
  kg_per_kwh: number;
  price: CountryPrice;
}

export function charge_rates(
  country: string | null = stored_onboarding_country(),
  provider: string | null = stored_onboarding_provider(),
): ChargeRates {
  return {
    kg_per_kwh: grid_intensity_for(country, provider).gPerKwh / 1000,
    price: country_price(country),
  };
}

export interface ChargeCost {
  kwh: number;
  grams: number;
  cost: number;
  lifetime: { cycles: number; kwh: number; kg: number } | null;
}

/** What one full charge costs; null without a capacity. */
export function charge_cost(report: BatteryReport, rates: ChargeRates): ChargeCost | null {
  const capacity = finite(report.full_charge_capacity_mwh) ?? finite(report.design_capacity_mwh);
  if (capacity === null) return null;
  const kwh = capacity / 1_000_000;
  const cycles = finite(report.cycle_count);
  const lifetime_kwh = cycles === null ? 0 : cycles * kwh;
  return {
    kwh,
    grams: kwh * rates.kg_per_kwh * 1000,
    cost: kwh * rates.price.pricePerKwh,
    lifetime:
      cycles === null ? null : { cycles, kwh: lifetime_kwh, kg: lifetime_kwh * rates.kg_per_kwh },
  };
}

export const memory_watts_per_gb = 0.375;

export type ComponentIcon = "cpu" | "memory" | "drive" | "display" | "wifi" | "fan";

export interface ComponentRow {
  icon: ComponentIcon;
  label: string;
  watts: number;
  detail: string;
}

/** What each hardware component draws right now, estimated from the live metrics. */
export function component_power_estimate(metrics: LiveMetrics | null): ComponentRow[] {
  const load = or_zero(metrics?.cpu?.usage_percent);
  const name =
    typeof metrics?.cpu?.name === "string" && metrics.cpu.name !== ""
      ? metrics.cpu.name
      : "Processor";
  const used = or_zero(metrics?.memory?.used_gb);
  const total = or_zero(metrics?.memory?.total_gb);
  const disk = Array.isArray(metrics?.disks) ? metrics.disks[0] : undefined;
  const disk_gb = finite(disk?.total_gb);
  return [
    {
      icon: "cpu",
      label: "Processor (CPU)",
      watts: Math.max(0.5, (load / 100) * reference_cpu_watts),
      detail: `${name} (${load.toFixed(1)}%, TDP ~${reference_cpu_watts}W)`,
    },
    {
      icon: "memory",
      label: "Memory (RAM)",
      watts: Math.max(0.1, used * memory_watts_per_gb),
      detail: `${used.toFixed(1)} / ${total.toFixed(1)} GB @ ${memory_watts_per_gb}W/GB`,
    },
    {
      icon: "drive",
      label: "Storage (SSD)",
      watts: 0.6,
      detail:
        disk === undefined
          ? "Solid State Drive"
          : `${(disk_gb ?? 0).toFixed(0)} GB Solid State Drive`,
    },
    { icon: "display", label: "Display", watts: 8, detail: "Estimated" },
    { icon: "wifi", label: "Wi-Fi", watts: 1.5, detail: "Wireless adapter" },
    { icon: "fan", label: "Cooling System", watts: 0.5, detail: "Laptop fan" },
  ];
}

export interface Forecast {
  total_watts: number;
  kwh_day: number;
  grams_day: number;
  kg_month: number;
  kwh_month: number;
  kg_year: number;
  kwh_year: number;
}

export function forecast(rows: readonly ComponentRow[], kg_per_kwh: number): Forecast {
  const total_watts = rows.reduce((sum, r) => sum + r.watts, 0);
  const kwh_day = (total_watts * 24) / 1000;
  const grams_day = kwh_day * kg_per_kwh * 1000;
  return {
    total_watts,
    kwh_day,
    grams_day,
    kg_month: (grams_day * 30) / 1000,
    kwh_month: kwh_day * 30,
    kg_year: (grams_day * 365) / 1000,
    kwh_year: kwh_day * 365,
  };
}

export interface StartupTip {
  name: string;
  watts: number;
}

/** The busiest process, when disabling it at startup would save more than 0.1 W. */
export function startup_tip(processes: readonly LiveProcess[]): StartupTip | null {
  const top = top_cpu_process(processes);
  if (top === null) return null;
  const watts = Math.max(0, (or_zero(top.cpu_percent) / 100) * reference_cpu_watts);
  if (!(watts > 0.1)) return null;
  return { name: typeof top.name === "string" ? top.name : "", watts };
}
