import { Euro, FileText, HardDrive, Leaf, Zap } from "lucide-react";
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
} from "react";
import { effective_grid_intensity, effective_kg_per_kwh } from "../../model/grid_intensity";
import { country_price, format_price } from "../../model/prices";
import { usePolledValue } from "../../shell/use_poll";
import { InfoHint } from "../../shell/widgets/InfoHint";
import { PageHeader } from "../../shell/widgets/PageHeader";
import { StatCard } from "../../shell/widgets/StatCard";
import {
  dispatch_window_event,
  storage_keys,
  window_events,
  type ScanSummary,
} from "../../shell/window_events";
import { load_savings, read_live_sample } from "./dashboard_data";
import {
  default_first_month,
  energy_hint,
  energy_saved_kwh,
  expenses_hint,
  format_energy_saved,
  greeting,
  has_live_reading,
  last_scanned_text,
  live_figures,
  monthly_target_kg,
  no_savings_by_source,
  no_value,
  scan_cards,
  stored_country,
  stored_last_scan,
  tip_of_the_day,
  type LiveSample,
  type MonthChoice,
  type SavingRow,
  type SavingsBySource,
  type SavingsTotals,
  type WeekDay,
} from "./dashboard_model";
import { MonthlyProgress, SavingsBySourceCard, WeeklyEmissions } from "./DashboardCharts";

export const live_poll_ms = 5000;

const live_css =
  "@keyframes tovra-live-spin { from { transform: rotate(0deg); } to { transform: rotate(360deg); } }" +
  "@keyframes tovra-fade-in { from { opacity: 0; } to { opacity: 1; } }";

function SavingsCard({
  title,
  hint,
  icon,
  value,
  unit,
  line,
  testid,
}: {
  title: string;
  hint: string;
  icon: ReactNode;
  value: string;
  unit: string;
  line: string;
  testid: string;
}) {
  return (
    <div
      data-testid={testid}
      style={{
        padding: 20,
        borderRadius: 16,
        background: "linear-gradient(135deg, #0914C1 0%, #1ECB77 100%)",
        boxShadow: "0 4px 16px rgba(0,0,0,0.2)",
        color: "white",
        minWidth: 0,
      }}
    >
      <div style={{ display: "flex", justifyContent: "space-between", alignItems: "flex-start" }}>
        <span style={{ display: "flex", gap: 6, fontSize: 14, color: "rgba(255,255,255,0.85)" }}>
          {title}
          <InfoHint text={hint} />
        </span>
        <span
          style={{
            width: 40,
            height: 40,
            borderRadius: 10,
            background: "rgba(255,255,255,0.2)",
            display: "flex",
            alignItems: "center",
            justifyContent: "center",
          }}
        >
          {icon}
        </span>
      </div>
      <div
        style={{ marginTop: 8, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}
      >
        <span data-testid={`${testid}-value`} style={{ fontSize: 28, fontWeight: 700 }}>
          {value}
        </span>
        {unit !== "" && (
          <span style={{ marginLeft: 6, fontSize: 14, color: "rgba(255,255,255,0.8)" }}>
            {unit}
          </span>
        )}
      </div>
      <div style={{ fontSize: 12, color: "rgba(255,255,255,0.8)" }}>{line}</div>
    </div>
  );
}

function Spinner() {
  return (
    <span
      data-testid="live-spinner"
      style={{
        display: "inline-block",
        width: 16,
        height: 16,
        borderRadius: "50%",
        border: "2px solid rgba(255,255,255,0.15)",
        borderTopColor: "#1ECB77",
        animation: "tovra-live-spin 1s linear infinite",
      }}
    />
  );
}

interface LiveCell {
  value: string;
  unit: string;
  label: string;
}

function LiveHalf({ title, cells, ready }: { title: string; cells: LiveCell[]; ready: boolean }) {
  return (
    <div style={{ flex: 1, padding: 20, minWidth: 0 }}>
      <div
        style={{
          fontSize: 13,
          textTransform: "uppercase",
          letterSpacing: "0.05em",
          color: "rgba(255,255,255,0.7)",
          marginBottom: 12,
        }}
      >
        {title}
      </div>
      <div
        style={{ display: "grid", gridTemplateColumns: `repeat(${cells.length}, 1fr)`, gap: 12 }}
      >
        {cells.map((cell) => (
          <div key={cell.label} data-testid="live-cell">
            <div style={{ minHeight: 30, display: "flex", alignItems: "center" }}>
              {ready ? (
                <span style={{ animation: "tovra-fade-in 0.3s ease-out" }}>
                  <span style={{ fontSize: 22, fontWeight: 700 }}>{cell.value}</span>
                  {cell.unit !== "" && (
                    <span style={{ fontSize: 12, color: "rgba(255,255,255,0.5)" }}>
                      {cell.unit}
                    </span>
                  )}
                </span>
              ) : (
                <Spinner />
              )}
            </div>
            <div style={{ fontSize: 11, color: "rgba(255,255,255,0.55)" }}>{cell.label}</div>
          </div>
        ))}
      </div>
    </div>
  );
}

const section_title: CSSProperties = { margin: 0, fontSize: 18, fontWeight: 600 };
const section_line: CSSProperties = {
  margin: "2px 0 12px",
  fontSize: 13,
  color: "rgba(255,255,255,0.6)",
};

/** Equal figures: a poll that brings nothing new draws nothing. */
function same_sample(a: LiveSample | null, b: LiveSample): boolean {
  return (
    a !== null &&
    a.cpuWatts === b.cpuWatts &&
    a.cpuJoules === b.cpuJoules &&
    a.gpuWatts === b.gpuWatts &&
    a.gpuJoules === b.gpuJoules
  );
}

/**
 * "Live Impact": the only part of the dashboard its 5 s poll redraws, so the rest of the page
 * is not rendered again at every sample.
 */
function LiveImpact({
  country,
  onTodayGrams,
}: {
  country: string | null;
  onTodayGrams: (grams: number) => void;
}) {
  // At once, then every 5 s; a failed poll keeps the last figures.
  const sample = usePolledValue(read_live_sample, live_poll_ms, {
    immediate: true,
    same: same_sample,
  });

  const now = new Date();
  const intensity = effective_grid_intensity().gPerKwh;
  const price = country_price(country);
  const ready = has_live_reading(sample);
  const live = live_figures(
    sample ?? { cpuWatts: 0, cpuJoules: 0, gpuWatts: 0, gpuJoules: 0 },
    intensity,
  );
  // Today's bar of the week follows the whole grams emitted so far: a page redraw only when
  // they change, not at every sample.
  const today_grams = ready ? Math.round(live.gramsToday) : null;
  useEffect(() => {
    if (today_grams !== null) onTodayGrams(today_grams);
  }, [today_grams, onTodayGrams]);

  const now_cells: LiveCell[] = [
    { value: live.watts.toFixed(1), unit: " W", label: "Drawing right now" },
    { value: live.gramsPerHour.toFixed(1), unit: " gCO2/h", label: "Per hour" },
  ];
  const today_cells: LiveCell[] = [
    { value: (live.energyKwh * 1000).toFixed(1), unit: " Wh", label: "Energy used" },
    { value: String(Math.round(live.gramsToday)), unit: " gCO2", label: "Carbon emitted" },
  ];
  if (country !== null) {
    now_cells.push({
      value: format_price(((live.watts * 24) / 1000) * price.pricePerKwh, price),
      unit: "",
      label: "Per day at this rate",
    });
    today_cells.push({
      value: format_price(live.energyKwh * price.pricePerKwh, price),
      unit: "",
      label: "Energy cost",
    });
  }

  return (
    <section style={{ marginBottom: 28 }}>
      <h2 style={section_title}>Live Impact</h2>
      <p style={section_line}>Your laptop's energy use and emissions right now</p>
      <div data-testid="live-impact" className="glass-panel-soft p-0">
        <div style={{ display: "flex" }}>
          <LiveHalf title="Right now" cells={now_cells} ready={ready} />
          <div style={{ width: 1, background: "rgba(255,255,255,0.12)" }} />
          <LiveHalf title="Today so far" cells={today_cells} ready={ready} />
        </div>
        <p
          data-testid="tip-of-the-day"
          style={{
            margin: 0,
            padding: "0 20px 16px",
            minHeight: 20,
            fontSize: 13,
            fontStyle: "italic",
            color: "rgba(255,255,255,0.8)",
            animation: ready ? "tovra-fade-in 0.3s ease-out" : undefined,
          }}
        >
          {ready ? tip_of_the_day(live, now) : ""}
        </p>
      </div>
    </section>
  );
}

/** The dashboard tab: savings, live impact, the month, the last scan and the week. */
export function DashboardPage() {
  const [name, setName] = useState<string | null>(null);
  // "Welcome back" only to someone who has seen this page before.
  const [returning] = useState(() => {
    try {
      return localStorage.getItem(storage_keys.dashboardSeen) === "true";
    } catch {
      return true;
    }
  });
  useEffect(() => {
    try {
      localStorage.setItem(storage_keys.dashboardSeen, "true");
    } catch {
      // A refused write only greets the next visit as the first again.
    }
  }, []);
  const [week, setWeek] = useState<WeekDay[]>([]);
  const [todayGrams, setTodayGrams] = useState<number | null>(null);
  const [streak, setStreak] = useState(0);
  const [bySource, setBySource] = useState<SavingsBySource>(no_savings_by_source);
  const [totals, setTotals] = useState<SavingsTotals>({
    totalKg: 0,
    yearToDateKg: 0,
    fileCleaningKg: 0,
  });
  const [savingRows, setSavingRows] = useState<SavingRow[]>([]);
  const [country, setCountry] = useState<string | null>(stored_country);
  const [lastScan, setLastScan] = useState<Partial<ScanSummary> | null>(stored_last_scan);
  const [firstMonth, setFirstMonth] = useState<MonthChoice>(() => default_first_month(new Date()));
  const alive = useRef(true);

  const load = useCallback(() => {
    const guarded =
      <T extends unknown[]>(fn: (...args: T) => void) =>
      (...args: T) => {
        if (alive.current) fn(...args);
      };
    void load_savings(
      {
        name: guarded(setName),
        week: guarded((days: WeekDay[], n: number) => {
          setWeek(days);
          setStreak(n);
        }),
        bySource: guarded(setBySource),
        totals: guarded((value: SavingsTotals, rows: SavingRow[]) => {
          setTotals(value);
          setSavingRows(rows);
        }),
      },
      () => new Date(),
    );
  }, []);

  useEffect(() => {
    alive.current = true;
    load();
    return () => {
      alive.current = false;
    };
  }, [load]);

  useEffect(() => {
    const reread_country = () => {
      setCountry(stored_country());
    };
    const on_storage = (e: StorageEvent) => {
      if (e.key === storage_keys.onboardingData) reread_country();
    };
    const on_saved = () => {
      load();
    };
    const on_scan = (e: Event) => {
      const detail = (e as CustomEvent<unknown>).detail;
      const summary =
        detail !== null && typeof detail === "object" ? (detail as Partial<ScanSummary>) : null;
      setLastScan(summary);
      try {
        localStorage.setItem(storage_keys.lastScanData, JSON.stringify(detail));
      } catch {
        // A full storage only loses the summary at the next opening.
      }
    };
    window.addEventListener(window_events.carbonSaved, on_saved);
    window.addEventListener(window_events.scanCompleted, on_scan);
    window.addEventListener(window_events.countryChanged, reread_country);
    window.addEventListener("storage", on_storage);
    return () => {
      window.removeEventListener(window_events.carbonSaved, on_saved);
      window.removeEventListener(window_events.scanCompleted, on_scan);
      window.removeEventListener(window_events.countryChanged, reread_country);
      window.removeEventListener("storage", on_storage);
    };
  }, [load]);

  const price = country_price(country);
  // The effective intensity, as every other page prices energy and files.
  const kg_per_kwh = effective_kg_per_kwh();
  const target = monthly_target_kg();
  const saved_kwh = energy_saved_kwh(totals.fileCleaningKg, kg_per_kwh);
  const now = new Date();

  const scan = scan_cards(lastScan, kg_per_kwh);
  const no_scan = (value: string, subtitle: string) =>
    value === no_value ? "Run a scan to see results" : subtitle;

  return (
    <div data-testid="dashboard" style={{ padding: 24, color: "white" }}>
      <style>{live_css}</style>
      <PageHeader
        large
        title={greeting(name, returning)}
        subtitle="Here's your digital carbon footprint overview"
      />

      <div
        style={{
          display: "grid",
          gridTemplateColumns: "repeat(3, 1fr)",
          gap: 16,
          marginBottom: 28,
        }}
      >
        <SavingsCard
          testid="co2-saved"
          title="CO2 Saved"
          hint="Total CO2 emissions avoided through your cleaning and optimization actions."
          icon={<Leaf size={20} />}
          value={totals.totalKg.toFixed(1)}
          unit="kg"
          line="kg CO2 avoided"
        />
        <SavingsCard
          testid="energy-saved"
          title="Energy Saved"
          hint={energy_hint(price, kg_per_kwh)}
          icon={<Zap size={20} />}
          value={format_energy_saved(saved_kwh)}
          unit="kWh"
          line="kWh saved"
        />
        <SavingsCard
          testid="expenses-saved"
          title="Expenses Saved"
          hint={expenses_hint(price)}
          icon={<Euro size={20} />}
          value={format_price(saved_kwh * price.pricePerKwh, price)}
          unit=""
          line={`based on ${price.countryName} energy price`}
        />
      </div>

      <LiveImpact country={country} onTodayGrams={setTodayGrams} />

      <MonthlyProgress
        first={firstMonth}
        onChoose={setFirstMonth}
        rows={savingRows}
        targetKg={target}
        yearToDateKg={totals.yearToDateKg}
        now={now}
      />

      <SavingsBySourceCard bySource={bySource} targetKg={target} />

      <div
        style={{
          display: "grid",
          gridTemplateColumns: "repeat(4, 1fr)",
          gap: 16,
          margin: "28px 0 12px",
        }}
      >
        <StatCard
          title="Cleanable Space"
          value={scan.size}
          subtitle={no_scan(scan.size, "From last scan")}
          icon={<HardDrive />}
        />
        <StatCard
          title="Potential CO₂ Savings"
          value={scan.co2}
          subtitle={no_scan(scan.co2, "By cleaning files")}
          icon={<Leaf />}
        />
        <StatCard
          title="Files Found"
          value={scan.files}
          subtitle={no_scan(scan.files, "Ready to clean")}
          icon={<FileText />}
        />
        <StatCard
          title="Clean Streak"
          value={String(streak)}
          subtitle="Days in a row"
          icon={<Zap />}
        />
      </div>

      <div
        style={{
          display: "flex",
          justifyContent: "space-between",
          alignItems: "center",
          marginBottom: 28,
          fontSize: 13,
          color: "rgba(255,255,255,0.7)",
        }}
      >
        <span data-testid="last-scanned">
          {last_scanned_text(localStorage.getItem(storage_keys.lastScanTimestamp))}
        </span>
        <button
          type="button"
          onClick={() => {
            localStorage.setItem(storage_keys.triggerFullScan, "true");
            dispatch_window_event(window_events.navigateTo, "clean");
          }}
          style={{
            padding: "8px 16px",
            borderRadius: 8,
            border: "none",
            background: "#0914C1",
            color: "white",
            fontSize: 12,
            fontWeight: 600,
            cursor: "pointer",
          }}
        >
          Run Full File Scan
        </button>
      </div>

      <WeeklyEmissions week={week} todayGrams={todayGrams} />
    </div>
  );
}
