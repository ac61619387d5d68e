import { useEffect, useState, type KeyboardEvent, type ReactNode } from "react";
import { effective_grid_intensity, grid_intensity_dataset } from "../../model/grid_intensity";
import { electricity_prices, format_price } from "../../model/prices";
import { provider_tiers, type ProviderTierLetter } from "../../model/providers";
import { openExternal } from "../../shell/bridge";
import { class_names } from "../../shell/class_names";
import { PageHeader } from "../../shell/widgets/PageHeader";
import { dispatch_window_event, storage_keys, window_events } from "../../shell/window_events";
import {
  carbon_factor_lines,
  dataset_publisher_domain,
  methodology_sources,
} from "./insights_sources";

const tier_colours: Record<ProviderTierLetter, string> = {
  A: "bg-brand-green",
  B: "bg-[#7cdea3]",
  C: "bg-[#facc15]",
  D: "bg-[#fdba74]",
  E: "bg-white/35",
  F: "bg-[#fca5a5]",
};

const tier_letters: readonly ProviderTierLetter[] = ["A", "B", "C", "D", "E", "F"];

const data_quality_rows = [
  {
    label: "Verified",
    colour: "bg-brand-green",
    text: "Your provider is fully classified using public data",
  },
  {
    label: "Estimated",
    colour: "bg-[#facc15]",
    text: "Tier multiplier applied to country average",
  },
  {
    label: "Country average",
    colour: "bg-white/40",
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

const paragraph = "mt-0 mb-2.5 text-[14px]/[1.6] text-white/85";
// The last paragraph of a card, and lines that belong together.
const last_paragraph = class_names(paragraph, "mb-0");
const close_paragraph = class_names(paragraph, "mb-1");
const subtitle = "mt-0 mb-3 text-[13px] text-white/60";
const subheading = "mb-1.5 text-[15px] font-semibold";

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
    <section data-testid={testid} className="glass-panel-soft mb-4">
      <h3 className="mt-0 mb-1.5 text-[17px] font-bold">{title}</h3>
      {sub !== undefined && <p className={subtitle}>{sub}</p>}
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
    <span
      role="link"
      tabIndex={0}
      className="cursor-pointer text-[#9cc6ff] underline"
      onClick={onActivate}
      onKeyDown={on_key}
    >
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
const table_columns = "grid grid-cols-[2fr_1fr_0.8fr_1.2fr] gap-2";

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
  const unit_case = "normal-case";
  const header_cell = "text-[11px] font-semibold tracking-[0.05em] text-white/50 uppercase";

  return (
    <div data-testid="insights" className="max-w-[960px] p-6 text-white">
      <PageHeader
        title="Insights"
        subtitle="Understand the numbers behind your digital carbon footprint"
      />

      <h2 className="mt-0 mb-3 text-[20px] font-bold">How Tovra Calculates Your Carbon Impact</h2>

      <Card title="Methodology">
        <h4 className={class_names(subheading, "mt-2")}>Agent (realtime emissions)</h4>
        <p className={paragraph}>
          Tovra combines two data layers to estimate your digital carbon emissions. The first is
          country-level grid intensity from Ember Climate, an independent climate think tank that
          publishes peer-reviewed annual electricity data for over 200 countries. The second is a
          provider-tier multiplier based on the GHG Protocol Scope 2 framework, because different
          electricity suppliers within the same country have a different real climate impact.
        </p>
        <h4 className={class_names(subheading, "mt-[14px]")}>Cleaning (lifecycle savings)</h4>
        <p className={paragraph}>
          When you delete files, we apply a lifecycle model with two components: the live storage
          energy (the kWh of keeping the data on your drive, multiplied by your country's grid
          intensity) and an embodied manufacturing share (the footprint avoided when your drive does
          not need to be upgraded as soon).
        </p>
        <p className={paragraph}>
          Live energy alone undersells the impact, because most of a drive's lifetime carbon comes
          from manufacturing it, while counting only the embodied share would ignore the power drawn
          from fossil-heavy grids. So we combine the two for every GB cleaned.
        </p>
        <p className={paragraph}>
          Assumptions: live storage at 0.6 kWh per TB per year (the industry average for powered
          consumer SSDs); a horizon equal to each file's age, capped at 10 years, with a 3-year
          default when the age is unknown; and an embodied share of 0.12 kgCO2 per GB, a midpoint of
          published consumer-SSD lifecycle studies allocated per GB across a typical 5-year drive
          life.
        </p>
        <p className={last_paragraph}>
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
            className={class_names(
              "flex items-center gap-2.5 py-2.5 text-[14px]",
              i !== 0 && "border-t border-white/8",
            )}
          >
            <span className={class_names("size-2.5 shrink-0 rounded-[50%]", row.colour)} />
            <strong className="min-w-[130px] font-semibold">{row.label}</strong>
            <span className="text-white/70">{row.text}</span>
          </div>
        ))}
      </Card>

      <Card title="Provider tiers explained">
        {tier_letters.map((letter) => {
          const tier = provider_tiers[letter];
          return (
            <div key={letter} data-testid="tier-row" className="flex items-center gap-3 py-2">
              <span
                className={class_names(
                  "flex size-7 shrink-0 items-center justify-center rounded-[6px] font-extrabold text-brand-blue",
                  tier_colours[letter],
                )}
              >
                {letter}
              </span>
              <div className="flex-1">
                <div className="text-[14px] font-semibold">{tier.label}</div>
                <div className="text-[12px] text-white/60">{tier.description}</div>
              </div>
              <span className="text-[13px] whitespace-nowrap text-white/80">
                {Math.round(tier.multiplier * 100)}% of grid average
              </span>
            </div>
          );
        })}
      </Card>

      <Card title="Your current carbon factor" testid="carbon-factor">
        {lines === null ? (
          <p className={paragraph}>
            Set your country and provider in Profile for accurate calculations.
          </p>
        ) : (
          <>
            <p className={close_paragraph}>{lines.country}</p>
            <p className={close_paragraph}>{lines.provider}</p>
            <p className={paragraph}>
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
        <p className="m-0 text-[12px]/[1.8] text-white/75">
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
        <p className={paragraph}>
          Your system health score combines five signals weighted by their long-term impact on
          device performance:
        </p>
        <ul className="mt-0 mb-3 pl-5 text-[14px]/[1.8]">
          {health_signals.map((s) => (
            <li key={s.signal}>
              <strong>{s.signal}</strong> · {s.weight} · {s.text}
            </li>
          ))}
        </ul>
        <p className={paragraph}>
          Each signal is rated Healthy (100 points), Moderate (60 points), or Critical (20 points).
          The weighted sum is then adjusted: any signal in the critical band caps the score at 70,
          and two or more signals at moderate or worse cap the score at 85.
        </p>
        <p className={last_paragraph}>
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
            className={class_names(table_columns, "rounded-[8px] bg-white/5 px-2.5 py-2")}
          >
            <span role="columnheader" className={header_cell}>
              Country
            </span>
            <span role="columnheader" className={`${header_cell} text-right`}>
              Price per <span className={unit_case}>kWh</span> (local)
            </span>
            <span role="columnheader" className={header_cell}>
              Currency
            </span>
            <span role="columnheader" className={`${header_cell} text-right`}>
              Grid intensity (<span className={unit_case}>gCO₂/kWh</span>)
            </span>
          </div>
          {sorted_prices.map((record, i) => (
            <div
              key={record.countryCode}
              role="row"
              data-testid="country-row"
              className={class_names(
                table_columns,
                "rounded-[6px] px-2.5 py-[7px] text-[13px]",
                i % 2 === 0 && "bg-white/4",
              )}
            >
              <span role="cell">{record.countryName}</span>
              <span role="cell" className="text-right tabular-nums">
                {format_price(record.pricePerKwh, record)}
              </span>
              <span role="cell">{record.currency}</span>
              <span role="cell" className="text-right tabular-nums">
                {Math.round(record.gridIntensityKgCo2PerKwh * 1000)}
              </span>
            </div>
          ))}
        </div>
        <p className={class_names(subtitle, "mt-2.5 mb-0 text-[12px]")}>
          Residential averages, 2025. Actual prices vary by provider, tariff, and consumption band.
        </p>
      </Card>

      <Card title="What Is a kWh?" sub="A quick primer on the unit that drives your bill.">
        <p className={paragraph}>
          A kilowatt-hour, or kWh, is the amount of energy used by a 1000 watt device running for
          one full hour. It is the unit on every electricity bill, because it measures how much
          energy you used, not how fast you used it.
        </p>
        <p className={paragraph}>
          A typical working laptop pulls about 50 watts. That means one kWh lasts about 20 hours of
          use; 8 hours a day comes to about 0.4 kWh a day, or about 12 kWh a month.
        </p>
        <p className={last_paragraph}>
          Scale that up and you can see why buildings dwarf devices. A typical Dutch household uses
          around 3000 kWh a year for lighting, appliances, heating pumps and everything else.
        </p>
      </Card>

      <Card
        title="Digital Carbon Basics"
        sub="How your device activity translates into CO2 emissions."
      >
        <p className={paragraph}>
          Every kWh of electricity you consume is tied to a grid intensity, measured in kilograms of
          CO2 per kWh. Coal and gas plants push it up; hydro, wind, solar and nuclear pull it down.
        </p>
        <p className={paragraph}>
          The Netherlands grid averages roughly 0.386 kgCO2 per kWh. Norway's mostly hydro grid is
          close to zero, while coal-heavy grids can be several times the Dutch figure.
        </p>
        <p className={last_paragraph}>
          Tovra estimates your savings using your country's grid intensity.
        </p>
      </Card>
    </div>
  );
}
