import { useEffect, useState, type CSSProperties, type KeyboardEvent, type ReactNode } from "react";
import { effective_grid_intensity, grid_intensity_dataset } from "../../model/grid_intensity";
import { electricity_prices, format_price } from "../../model/prices";
import { provider_tiers, type ProviderTierLetter } from "../../model/providers";
import { openExternal } from "../../shell/bridge";
import { PageHeader } from "../../shell/widgets/PageHeader";
import { dispatch_window_event, storage_keys, window_events } from "../../shell/window_events";
import {
  carbon_factor_lines,
  dataset_publisher_domain,
  methodology_sources,
} from "./insights_sources";

const tier_colours: Record<ProviderTierLetter, string> = {
  A: "#1ECB77",
  B: "#7CDEA3",
  C: "#facc15",
  D: "#fdba74",
  E: "rgba(255,255,255,0.35)",
  F: "#fca5a5",
};

const tier_letters: readonly ProviderTierLetter[] = ["A", "B", "C", "D", "E", "F"];

const data_quality_rows = [
  {
    label: "Verified",
    colour: "#1ECB77",
    text: "Your provider is fully classified using public data",
  },
  { label: "Estimated", colour: "#facc15", text: "Tier multiplier applied to country average" },
  {
    label: "Country average",
    colour: "rgba(255,255,255,0.4)",
    text: "No provider data, using national grid intensity",
  },
];

const health_signals = [
  { signal: "Uptime", weight: "25 percent", text: "How long since your last full restart" },
  { signal: "Disk usage", weight: "25 percent", text: "How much of your SSD is occupied" },
  { signal: "RAM usage", weight: "20 percent", text: "Memory pressure right now" },
  { signal: "CPU load", weight: "15 percent", text: "Processor activity right now" },
  { signal: "GPU load", weight: "15 percent", text: "Graphics processor activity right now" },
];

const card: CSSProperties = {
  background: "rgba(255,255,255,0.08)",
  backdropFilter: "blur(20px)",
  border: "1px solid rgba(255,255,255,0.12)",
  borderRadius: 16,
  padding: 20,
  marginBottom: 16,
};
const paragraph: CSSProperties = {
  margin: "0 0 10px",
  fontSize: 14,
  lineHeight: 1.6,
  color: "rgba(255,255,255,0.85)",
};
const subtitle: CSSProperties = {
  margin: "0 0 12px",
  fontSize: 13,
  color: "rgba(255,255,255,0.6)",
};
const link_style: CSSProperties = {
  color: "#9CC6FF",
  textDecoration: "underline",
  cursor: "pointer",
};

function Card({
  title,
  sub,
  children,
  testid,
}: {
  title: string;
  sub?: string;
  children: ReactNode;
  testid?: string;
}) {
  return (
    <section data-testid={testid} style={card}>
      <h3 style={{ margin: "0 0 6px", fontSize: 17, fontWeight: 700 }}>{title}</h3>
      {sub !== undefined && <p style={subtitle}>{sub}</p>}
      {children}
    </section>
  );
}

/** Underlined text that acts on a click and on Enter or Space. */
function TextLink({ onActivate, children }: { onActivate: () => void; children: ReactNode }) {
  const on_key = (e: KeyboardEvent) => {
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      onActivate();
    }
  };
  return (
    <span role="link" tabIndex={0} style={link_style} onClick={onActivate} onKeyDown={on_key}>
      {children}
    </span>
  );
}

function open_source(url: string): void {
  openExternal(url).catch((error: unknown) => {
    console.error("[Insights] openExternal failed:", error);
  });
}

const sorted_prices = [...electricity_prices].sort((a, b) =>
  a.countryName.localeCompare(b.countryName),
);
const table_columns = "2fr 1fr 0.8fr 1.2fr";

/** The insights tab: how the numbers are made, and the user's own carbon factor. */
export function InsightsPage() {
  const [factor, setFactor] = useState(effective_grid_intensity);

  useEffect(() => {
    const recompute = () => {
      setFactor(effective_grid_intensity());
    };
    const on_storage = (e: StorageEvent) => {
      if (e.key === storage_keys.onboardingData) recompute();
    };
    window.addEventListener(window_events.countryChanged, recompute);
    window.addEventListener(window_events.providerChanged, recompute);
    window.addEventListener("storage", on_storage);
    return () => {
      window.removeEventListener(window_events.countryChanged, recompute);
      window.removeEventListener(window_events.providerChanged, recompute);
      window.removeEventListener("storage", on_storage);
    };
  }, []);

  const lines = carbon_factor_lines(factor);
  // Units keep their own case inside the upper-case headers: gCO₂/kWh, not GCO₂/KWH.
  const unit_case: CSSProperties = { textTransform: "none" };
  const header_cell: CSSProperties = {
    fontSize: 11,
    fontWeight: 600,
    textTransform: "uppercase",
    letterSpacing: "0.05em",
    color: "rgba(255,255,255,0.5)",
  };

  return (
    <div data-testid="insights" style={{ padding: 24, color: "white", maxWidth: 960 }}>
      <PageHeader
        title="Insights"
        subtitle="Understand the numbers behind your digital carbon footprint"
      />

      <h2 style={{ margin: "0 0 12px", fontSize: 20, fontWeight: 700 }}>
        How Tovra Calculates Your Carbon Impact
      </h2>

      <Card title="Methodology">
        <h4 style={{ margin: "8px 0 6px", fontSize: 15, fontWeight: 600 }}>
          Agent (realtime emissions)
        </h4>
        <p style={paragraph}>
          Tovra combines two data layers to estimate your digital carbon emissions. The first is
          country-level grid intensity from Ember Climate, an independent climate think tank that
          publishes peer-reviewed annual electricity data for over 200 countries. The second is a
          provider-tier multiplier based on the GHG Protocol Scope 2 framework, because different
          electricity suppliers within the same country have a different real climate impact.
        </p>
        <h4 style={{ margin: "14px 0 6px", fontSize: 15, fontWeight: 600 }}>
          Cleaning (lifecycle savings)
        </h4>
        <p style={paragraph}>
          When you delete files, we apply a lifecycle model with two components: the live storage
          energy (the kWh of keeping the data on your drive, multiplied by your country's grid
          intensity) and an embodied manufacturing share (the footprint avoided when your drive does
          not need to be upgraded as soon).
        </p>
        <p style={paragraph}>
          Live energy alone undersells the impact, because most of a drive's lifetime carbon comes
          from manufacturing it, while counting only the embodied share would ignore the power drawn
          from fossil-heavy grids. So we combine the two for every GB cleaned.
        </p>
        <p style={paragraph}>
          Assumptions: live storage at 0.6 kWh per TB per year (the industry average for powered
          consumer SSDs); a horizon equal to each file's age, capped at 10 years, with a 3-year
          default when the age is unknown; and an embodied share of 0.12 kgCO2 per GB, a midpoint of
          published consumer-SSD lifecycle studies allocated per GB across a typical 5-year drive
          life.
        </p>
        <p style={{ ...paragraph, marginBottom: 0 }}>
          Limits: these are estimates, not measurements. The real saving depends on whether your
          drive is an SSD or an HDD, whether the data was local or cloud-synced, how long the
          deleted data would otherwise have stayed, whether you would have bought a larger drive,
          and the carbon mix at the time of day. Treat the numbers as directional, not as
          audit-grade accounting.
        </p>
      </Card>

      <Card title="Data Quality Tiers">
        {data_quality_rows.map((row, i) => (
          <div
            key={row.label}
            style={{
              display: "flex",
              alignItems: "center",
              gap: 10,
              padding: "10px 0",
              borderTop: i === 0 ? undefined : "1px solid rgba(255,255,255,0.08)",
              fontSize: 14,
            }}
          >
            <span
              style={{
                width: 10,
                height: 10,
                borderRadius: "50%",
                background: row.colour,
                flexShrink: 0,
              }}
            />
            <strong style={{ fontWeight: 600, minWidth: 130 }}>{row.label}</strong>
            <span style={{ color: "rgba(255,255,255,0.7)" }}>{row.text}</span>
          </div>
        ))}
      </Card>

      <Card title="Provider tiers explained">
        {tier_letters.map((letter) => {
          const tier = provider_tiers[letter];
          return (
            <div
              key={letter}
              data-testid="tier-row"
              style={{ display: "flex", alignItems: "center", gap: 12, padding: "8px 0" }}
            >
              <span
                style={{
                  width: 28,
                  height: 28,
                  borderRadius: 6,
                  flexShrink: 0,
                  display: "flex",
                  alignItems: "center",
                  justifyContent: "center",
                  fontWeight: 800,
                  color: "#0914C1",
                  background: tier_colours[letter],
                }}
              >
                {letter}
              </span>
              <div style={{ flex: 1 }}>
                <div style={{ fontSize: 14, fontWeight: 600 }}>{tier.label}</div>
                <div style={{ fontSize: 12, color: "rgba(255,255,255,0.6)" }}>
                  {tier.description}
                </div>
              </div>
              <span style={{ fontSize: 13, whiteSpace: "nowrap", color: "rgba(255,255,255,0.8)" }}>
                {Math.round(tier.multiplier * 100)}% of grid average
              </span>
            </div>
          );
        })}
      </Card>

      <Card title="Your current carbon factor" testid="carbon-factor">
        {lines === null ? (
          <p style={paragraph}>
            Set your country and provider in Profile for accurate calculations.
          </p>
        ) : (
          <>
            <p style={{ ...paragraph, marginBottom: 4 }}>{lines.country}</p>
            <p style={{ ...paragraph, marginBottom: 4 }}>{lines.provider}</p>
            <p style={paragraph}>
              <strong data-testid="effective-intensity">{lines.effective}</strong>
            </p>
          </>
        )}
        <TextLink
          onActivate={() => {
            dispatch_window_event(window_events.navigateTo, "profile");
          }}
        >
          Change in Profile
        </TextLink>
      </Card>

      <Card title="Sources">
        <p style={{ margin: 0, fontSize: 12, lineHeight: 1.8, color: "rgba(255,255,255,0.75)" }}>
          Grid intensity:{" "}
          <TextLink
            onActivate={() => {
              open_source(grid_intensity_dataset.url);
            }}
          >
            {grid_intensity_dataset.source}
          </TextLink>
          , {dataset_publisher_domain}
          <br />
          Provider methodology:{" "}
          {methodology_sources.map((source, i) => (
            <span key={source.url}>
              <TextLink
                onActivate={() => {
                  open_source(source.url);
                }}
              >
                {source.label}
              </TextLink>
              {i < methodology_sources.length - 1 ? ", " : "."}
            </span>
          ))}
        </p>
      </Card>

      <Card
        title="How We Score System Health"
        sub="The 0 to 100 number on the System page, signal by signal."
      >
        <p style={paragraph}>
          Your system health score combines five signals weighted by their long-term impact on
          device performance:
        </p>
        <ul style={{ margin: "0 0 12px", paddingLeft: 20, fontSize: 14, lineHeight: 1.8 }}>
          {health_signals.map((s) => (
            <li key={s.signal}>
              <strong>{s.signal}</strong> · {s.weight} · {s.text}
            </li>
          ))}
        </ul>
        <p style={paragraph}>
          Each signal is rated Healthy (100 points), Moderate (60 points), or Critical (20 points).
          The weighted sum is then adjusted: any signal in the critical band caps the score at 70,
          and two or more signals at moderate or worse cap the score at 85.
        </p>
        <p style={{ ...paragraph, marginBottom: 0 }}>
          This is why a device with several days of uptime and high disk usage scores lower than one
          with everything healthy, even if instantaneous CPU and RAM look fine.
        </p>
      </Card>

      <Card
        title="Country Details"
        sub="Residential electricity price and grid carbon intensity by country."
        testid="country-details"
      >
        <div role="table">
          <div
            role="row"
            style={{
              display: "grid",
              gridTemplateColumns: table_columns,
              gap: 8,
              padding: "8px 10px",
              background: "rgba(255,255,255,0.05)",
              borderRadius: 8,
            }}
          >
            <span role="columnheader" style={header_cell}>
              Country
            </span>
            <span role="columnheader" style={{ ...header_cell, textAlign: "right" }}>
              Price per <span style={unit_case}>kWh</span> (local)
            </span>
            <span role="columnheader" style={header_cell}>
              Currency
            </span>
            <span role="columnheader" style={{ ...header_cell, textAlign: "right" }}>
              Grid intensity (<span style={unit_case}>gCO₂/kWh</span>)
            </span>
          </div>
          {sorted_prices.map((record, i) => (
            <div
              key={record.countryCode}
              role="row"
              data-testid="country-row"
              style={{
                display: "grid",
                gridTemplateColumns: table_columns,
                gap: 8,
                padding: "7px 10px",
                fontSize: 13,
                borderRadius: 6,
                background: i % 2 === 0 ? "rgba(255,255,255,0.04)" : undefined,
              }}
            >
              <span role="cell">{record.countryName}</span>
              <span role="cell" style={{ textAlign: "right", fontVariantNumeric: "tabular-nums" }}>
                {format_price(record.pricePerKwh, record)}
              </span>
              <span role="cell">{record.currency}</span>
              <span role="cell" style={{ textAlign: "right", fontVariantNumeric: "tabular-nums" }}>
                {Math.round(record.gridIntensityKgCo2PerKwh * 1000)}
              </span>
            </div>
          ))}
        </div>
        <p style={{ ...subtitle, margin: "10px 0 0", fontSize: 12 }}>
          Residential averages, 2025. Actual prices vary by provider, tariff, and consumption band.
        </p>
      </Card>

      <Card title="What Is a kWh?" sub="A quick primer on the unit that drives your bill.">
        <p style={paragraph}>
          A kilowatt-hour, or kWh, is the amount of energy used by a 1000 watt device running for
          one full hour. It is the unit on every electricity bill, because it measures how much
          energy you used, not how fast you used it.
        </p>
        <p style={paragraph}>
          A typical working laptop pulls about 50 watts. That means one kWh lasts about 20 hours of
          use; 8 hours a day comes to about 0.4 kWh a day, or about 12 kWh a month.
        </p>
        <p style={{ ...paragraph, marginBottom: 0 }}>
          Scale that up and you can see why buildings dwarf devices. A typical Dutch household uses
          around 3000 kWh a year for lighting, appliances, heating pumps and everything else.
        </p>
      </Card>

      <Card
        title="Digital Carbon Basics"
        sub="How your device activity translates into CO2 emissions."
      >
        <p style={paragraph}>
          Every kWh of electricity you consume is tied to a grid intensity, measured in kilograms of
          CO2 per kWh. Coal and gas plants push it up; hydro, wind, solar and nuclear pull it down.
        </p>
        <p style={paragraph}>
          The Netherlands grid averages roughly 0.386 kgCO2 per kWh. Norway's mostly hydro grid is
          close to zero, while coal-heavy grids can be several times the Dutch figure.
        </p>
        <p style={{ ...paragraph, marginBottom: 0 }}>
          Tovra estimates your savings using your country's grid intensity.
        </p>
      </Card>
    </div>
  );
}
