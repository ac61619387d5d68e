import { Car, Gauge, Laptop } from "lucide-react";
import type { ReactNode } from "react";
import { class_names } from "../shell/class_names";
import { Panel } from "../shell/widgets/Panel";
import type { EnergyType } from "./onboarding_model";
import { car_km_equivalent } from "./onboarding_model";

interface BadgeLook {
  label: string;
  /** Its text, fill and border colours. */
  colours: string;
}

const badge_looks: Record<EnergyType, BadgeLook> = {
  "Green/Renewable": {
    label: "Green energy mix",
    colours: "text-[#2ee88a] bg-[rgba(46,232,138,0.15)] border-[rgba(46,232,138,0.35)]",
  },
  Mixed: {
    label: "Mixed energy mix",
    colours: "text-[#facc15] bg-[rgba(250,204,21,0.15)] border-[rgba(250,204,21,0.4)]",
  },
  Fossil: {
    label: "Fossil energy mix",
    colours: "text-[#fdba74] bg-[rgba(249,115,22,0.18)] border-[rgba(249,115,22,0.4)]",
  },
  Unknown: {
    label: "Unknown energy mix",
    colours: "text-white/55 bg-white/6 border-white/15",
  },
};

function badge_look(type: string): BadgeLook {
  return (badge_looks as Partial<Record<string, BadgeLook>>)[type] ?? badge_looks.Unknown;
}

function energy_badge_label(type: string): string {
  return badge_look(type).label;
}

export function EnergyMixBadge({ type }: { type: EnergyType }) {
  const look = badge_look(type);
  return (
    <span
      data-testid="energy-mix-badge"
      className={class_names(
        "inline-flex items-center rounded-[999px] border px-2.5 py-0.5 text-[11px] font-semibold whitespace-nowrap",
        look.colours,
      )}
    >
      {look.label}
    </span>
  );
}

const highlight = "font-bold text-[#2ee88a]";
const small = "mt-1.5 text-[12px] text-white/60";

function EstimateCard({
  title,
  icon,
  testid,
  children,
}: {
  title: string;
  icon: ReactNode;
  testid: string;
  children: ReactNode;
}) {
  return (
    <Panel testid={testid}>
      <h3 className="mt-0 mb-2 flex items-center gap-2 text-[14px] font-semibold text-white/90">
        <span className="flex text-[#2ee88a]">{icon}</span>
        {title}
      </h3>
      {children}
    </Panel>
  );
}

export function CarbonIntensityCard({
  country,
  energyType,
  intensity,
}: {
  country: string;
  energyType: EnergyType;
  intensity: number;
}) {
  return (
    <EstimateCard
      title="Estimated Carbon Intensity"
      icon={<Gauge size={16} />}
      testid="intensity-card"
    >
      <div className="flex items-baseline gap-1.5">
        <span data-testid="estimated-intensity" className="text-[28px] font-bold">
          {intensity}
        </span>
        <span className="text-[13px] text-white/60">gCO₂/kWh</span>
      </div>
      <p className={small}>
        Based on your country{country !== "" ? ` (${country})` : ""} and energy provider (
        {energy_badge_label(energyType)}).
      </p>
    </EstimateCard>
  );
}

export function DeviceEmissionsCard({
  monthlyKg,
  dailyHoursRange,
  intensity,
}: {
  monthlyKg: number;
  dailyHoursRange: string;
  intensity: number;
}) {
  return (
    <EstimateCard
      title="Estimated Device Emissions"
      icon={<Laptop size={16} />}
      testid="emissions-card"
    >
      <p className="m-0 text-[14px]">
        Your laptop emits approximately{" "}
        <span className={highlight}>{monthlyKg.toFixed(1)} kg CO₂</span> per month.
      </p>
      <p className={small}>
        Based on {dailyHoursRange === "" ? "—" : dailyHoursRange}h daily usage at {intensity}{" "}
        gCO₂/kWh grid intensity.
      </p>
    </EstimateCard>
  );
}

export function AnnualImpactCard({ annualKg }: { annualKg: number }) {
  return (
    <EstimateCard title="Estimated Annual Impact" icon={<Car size={16} />} testid="annual-card">
      <p className="m-0 text-[14px]">
        Estimated annual emissions: <span className={highlight}>{annualKg.toFixed(1)} kg CO₂</span>.
      </p>
      <p className={small}>
        Equivalent to {car_km_equivalent(annualKg).toLocaleString()} km driven by car.
      </p>
      <p className={small}>
        Tovra helps you reduce this through file cleaning, storage optimization, and smarter usage.
      </p>
    </EstimateCard>
  );
}
