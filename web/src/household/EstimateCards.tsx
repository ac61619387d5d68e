import { Car, Gauge, Laptop } from "lucide-react";
import type { CSSProperties, ReactNode } from "react";
import type { EnergyType } from "./onboarding_model";
import { car_km_equivalent } from "./onboarding_model";
import { panel_style } from "./form_look";

interface BadgeLook {
  label: string;
  color: string;
  background: string;
  border: string;
}

const badge_looks: Record<EnergyType, BadgeLook> = {
  "Green/Renewable": {
    label: "Green energy mix",
    color: "#2EE88A",
    background: "rgba(46,232,138,0.15)",
    border: "1px solid rgba(46,232,138,0.35)",
  },
  Mixed: {
    label: "Mixed energy mix",
    color: "#facc15",
    background: "rgba(250,204,21,0.15)",
    border: "1px solid rgba(250,204,21,0.4)",
  },
  Fossil: {
    label: "Fossil energy mix",
    color: "#fdba74",
    background: "rgba(249,115,22,0.18)",
    border: "1px solid rgba(249,115,22,0.4)",
  },
  Unknown: {
    label: "Unknown energy mix",
    color: "rgba(255,255,255,0.55)",
    background: "rgba(255,255,255,0.06)",
    border: "1px solid rgba(255,255,255,0.15)",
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
      style={{
        display: "inline-flex",
        alignItems: "center",
        padding: "2px 10px",
        borderRadius: 999,
        fontSize: 11,
        fontWeight: 600,
        whiteSpace: "nowrap",
        color: look.color,
        background: look.background,
        border: look.border,
      }}
    >
      {look.label}
    </span>
  );
}

const highlight: CSSProperties = { color: "#2EE88A", fontWeight: 700 };
const small: CSSProperties = { fontSize: 12, color: "rgba(255,255,255,0.6)", marginTop: 6 };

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
    <section data-testid={testid} style={{ ...panel_style, color: "white" }}>
      <h3
        style={{
          display: "flex",
          alignItems: "center",
          gap: 8,
          margin: "0 0 8px",
          fontSize: 14,
          fontWeight: 600,
          color: "rgba(255,255,255,0.9)",
        }}
      >
        <span style={{ color: "#2EE88A", display: "flex" }}>{icon}</span>
        {title}
      </h3>
      {children}
    </section>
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
      <div style={{ display: "flex", alignItems: "baseline", gap: 6 }}>
        <span data-testid="estimated-intensity" style={{ fontSize: 28, fontWeight: 700 }}>
          {intensity}
        </span>
        <span style={{ fontSize: 13, color: "rgba(255,255,255,0.6)" }}>gCO₂/kWh</span>
      </div>
      <p style={small}>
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
      <p style={{ margin: 0, fontSize: 14 }}>
        Your laptop emits approximately <span style={highlight}>{monthlyKg.toFixed(1)} kg CO₂</span>{" "}
        per month.
      </p>
      <p style={small}>
        Based on {dailyHoursRange === "" ? "—" : dailyHoursRange}h daily usage at {intensity}{" "}
        gCO₂/kWh grid intensity.
      </p>
    </EstimateCard>
  );
}

export function AnnualImpactCard({ annualKg }: { annualKg: number }) {
  return (
    <EstimateCard title="Estimated Annual Impact" icon={<Car size={16} />} testid="annual-card">
      <p style={{ margin: 0, fontSize: 14 }}>
        Estimated annual emissions: <span style={highlight}>{annualKg.toFixed(1)} kg CO₂</span>.
      </p>
      <p style={small}>
        Equivalent to {car_km_equivalent(annualKg).toLocaleString()} km driven by car.
      </p>
      <p style={small}>
        Tovra helps you reduce this through file cleaning, storage optimization, and smarter usage.
      </p>
    </EstimateCard>
  );
}
