import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { month_names } from "../../shell/format";
import {
  chooser_years,
  month_bar_px,
  month_columns,
  month_scale,
  shown_sources,
  chart_week,
  week_bar_label,
  week_bar_px,
  week_scale,
  type MonthChoice,
  type SavingRow,
  type SavingsBySource,
  type WeekDay,
} from "./dashboard_model";

const card_title: CSSProperties = { margin: 0, fontSize: 18, fontWeight: 600 };
const card_line: CSSProperties = {
  margin: "2px 0 0",
  fontSize: 13,
  color: "rgba(255,255,255,0.6)",
};

function CardHead({ title, line, badge }: { title: string; line: string; badge: ReactNode }) {
  return (
    <div
      style={{
        display: "flex",
        justifyContent: "space-between",
        alignItems: "flex-start",
        gap: 16,
        marginBottom: 16,
      }}
    >
      <div>
        <h2 style={card_title}>{title}</h2>
        <p style={card_line}>{line}</p>
      </div>
      {badge}
    </div>
  );
}

type OpenList = "month" | "year" | null;

function ChooserList<T extends string | number>({
  label,
  entries,
  chosen,
  write,
  onChoose,
}: {
  label: string;
  entries: readonly T[];
  chosen: T;
  write: (entry: T) => string;
  onChoose: (entry: T) => void;
}) {
  const [hovered, setHovered] = useState<T | null>(null);
  return (
    <div
      role="listbox"
      aria-label={label}
      style={{
        position: "absolute",
        top: "calc(100% + 4px)",
        left: 0,
        minWidth: "100%",
        maxHeight: 260,
        overflowY: "auto",
        zIndex: 40,
        background: "#0b1437",
        border: "1px solid rgba(255,255,255,0.15)",
        borderRadius: 10,
        boxShadow: "0 8px 24px rgba(0,0,0,0.4)",
        padding: 4,
      }}
    >
      {entries.map((entry) => {
        const selected = entry === chosen;
        return (
          <div
            key={entry}
            role="option"
            aria-selected={selected}
            onMouseEnter={() => {
              setHovered(entry);
            }}
            onMouseLeave={() => {
              setHovered(null);
            }}
            onClick={() => {
              onChoose(entry);
            }}
            style={{
              padding: "6px 10px",
              borderRadius: 6,
              fontSize: 13,
              cursor: "pointer",
              color: selected ? "#1ECB77" : "white",
              background: selected
                ? "rgba(30,203,119,0.15)"
                : hovered === entry
                  ? "rgba(255,255,255,0.08)"
                  : undefined,
            }}
          >
            {write(entry)}
          </div>
        );
      })}
    </div>
  );
}

const chooser_button: CSSProperties = {
  minWidth: 120,
  padding: "6px 12px",
  borderRadius: 8,
  border: "1px solid rgba(255,255,255,0.2)",
  background: "rgba(255,255,255,0.08)",
  color: "white",
  fontSize: 13,
  textAlign: "left",
  cursor: "pointer",
};

export function MonthlyProgress({
  first,
  onChoose,
  rows,
  targetKg,
  yearToDateKg,
  now,
}: {
  first: MonthChoice;
  onChoose: (choice: MonthChoice) => void;
  rows: readonly SavingRow[];
  targetKg: number;
  yearToDateKg: number;
  now: Date;
}) {
  const [open, setOpen] = useState<OpenList>(null);
  const chooser = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (open === null) return;
    const on_press = (e: MouseEvent) => {
      const inside = (id: string) =>
        e.target instanceof Node &&
        chooser.current?.querySelector(`[data-chooser="${id}"]`)?.contains(e.target) === true;
      if (!inside(open)) setOpen(null);
    };
    document.addEventListener("mousedown", on_press);
    return () => {
      document.removeEventListener("mousedown", on_press);
    };
  }, [open]);

  const columns = month_columns(first, rows, targetKg, now);
  const scale = month_scale(columns);

  return (
    <section data-testid="monthly-progress" className="glass-panel-soft mb-7">
      <CardHead
        title="Monthly Progress"
        line="CO₂ saved through cleaning and optimisation actions"
        badge={
          <span className="rounded-full border border-[rgba(30,203,119,0.35)] bg-[rgba(30,203,119,0.15)] px-3 py-1 text-[12px] font-semibold whitespace-nowrap">
            Year to Date <span data-testid="year-to-date">{yearToDateKg.toFixed(1)} kg</span>
          </span>
        }
      />
      <div
        ref={chooser}
        style={{ display: "flex", alignItems: "center", gap: 8, marginBottom: 20 }}
      >
        <span style={{ fontSize: 13, color: "rgba(255,255,255,0.7)" }}>From:</span>
        <div data-chooser="month" style={{ position: "relative" }}>
          <button
            type="button"
            aria-haspopup="listbox"
            aria-expanded={open === "month"}
            style={chooser_button}
            onClick={() => {
              setOpen(open === "month" ? null : "month");
            }}
          >
            {month_names[first.month]} ▾
          </button>
          {open === "month" && (
            <ChooserList
              label="Month"
              entries={month_names.map((_, i) => i)}
              chosen={first.month}
              write={(m) => month_names[m] ?? ""}
              onChoose={(m) => {
                onChoose({ ...first, month: m });
                setOpen(null);
              }}
            />
          )}
        </div>
        <div data-chooser="year" style={{ position: "relative" }}>
          <button
            type="button"
            aria-haspopup="listbox"
            aria-expanded={open === "year"}
            style={chooser_button}
            onClick={() => {
              setOpen(open === "year" ? null : "year");
            }}
          >
            {first.year} ▾
          </button>
          {open === "year" && (
            <ChooserList
              label="Year"
              entries={chooser_years}
              chosen={first.year}
              write={String}
              onChoose={(y) => {
                onChoose({ ...first, year: y });
                setOpen(null);
              }}
            />
          )}
        </div>
      </div>

      <div style={{ display: "flex", justifyContent: "space-around", alignItems: "flex-end" }}>
        {columns.map((c) => (
          <div
            key={`${c.year}-${c.month}`}
            data-testid="month-column"
            style={{
              display: "flex",
              flexDirection: "column",
              alignItems: "center",
              opacity: c.current ? 1 : 0.6,
            }}
          >
            <div style={{ display: "flex", alignItems: "flex-end", gap: 8, height: 150 }}>
              {[
                { kind: "actual", value: c.actualKg, background: "var(--bar-gradient)" },
                { kind: "target", value: c.targetKg, background: "rgba(255,255,255,0.25)" },
              ].map((bar) => (
                <div
                  key={bar.kind}
                  style={{ display: "flex", flexDirection: "column", alignItems: "center" }}
                >
                  <span data-testid={`month-${bar.kind}`} style={{ fontSize: 11, marginBottom: 4 }}>
                    {bar.value.toFixed(1)}
                  </span>
                  <div
                    style={{
                      width: 32,
                      height: month_bar_px(bar.value, scale),
                      borderRadius: "6px 6px 0 0",
                      background: bar.background,
                    }}
                  />
                </div>
              ))}
            </div>
            <span data-testid="month-name" style={{ marginTop: 8, fontSize: 13 }}>
              {c.name}
            </span>
          </div>
        ))}
      </div>

      <div
        style={{
          display: "flex",
          justifyContent: "center",
          gap: 20,
          marginTop: 16,
          fontSize: 12,
          color: "rgba(255,255,255,0.75)",
        }}
      >
        <Legend color={"var(--bar-gradient)"} label="Actual (kg)" />
        <Legend color="rgba(255,255,255,0.25)" label="Target (kg)" />
      </div>
    </section>
  );
}

function Legend({ color, label, value }: { color: string; label: string; value?: string }) {
  return (
    <span style={{ display: "inline-flex", alignItems: "center", gap: 6 }}>
      <span style={{ width: 10, height: 10, borderRadius: "50%", background: color }} />
      {label}
      {value !== undefined && <strong style={{ fontWeight: 600 }}>{value}</strong>}
    </span>
  );
}

export function SavingsBySourceCard({
  bySource,
  targetKg,
}: {
  bySource: SavingsBySource;
  targetKg: number;
}) {
  const shown = shown_sources(bySource);
  const total = shown.reduce((n, s) => n + s.kg, 0);
  return (
    <section data-testid="savings-by-source" className="glass-panel-soft">
      <CardHead
        title="Savings by Source"
        line="How your CO2 reductions break down this month"
        badge={
          <span className="rounded-full border border-[rgba(30,203,119,0.35)] bg-[rgba(30,203,119,0.15)] px-3 py-1 text-[12px] font-semibold whitespace-nowrap">
            This month{" "}
            <span data-testid="month-total">
              {total.toFixed(1)} / {targetKg.toFixed(1)} kg
            </span>
          </span>
        }
      />
      <div
        style={{
          display: "flex",
          height: 32,
          borderRadius: 8,
          overflow: "hidden",
          background: "rgba(255,255,255,0.1)",
        }}
      >
        {total > 0 &&
          shown.map((s) => (
            <div
              key={s.key}
              data-testid="source-segment"
              title={s.label}
              style={{ width: `${(s.kg / total) * 100}%`, background: s.color }}
            />
          ))}
      </div>
      <div
        style={{
          display: "flex",
          flexWrap: "wrap",
          gap: 20,
          marginTop: 12,
          fontSize: 12,
          color: "rgba(255,255,255,0.8)",
        }}
      >
        {shown.map((s) => (
          <Legend key={s.key} color={s.color} label={s.label} value={`${s.kg.toFixed(1)} kg`} />
        ))}
        {shown.length === 0 && (
          <span data-testid="no-savings" style={{ color: "rgba(255,255,255,0.6)" }}>
            No savings recorded this month yet
          </span>
        )}
      </div>
    </section>
  );
}

/** The height a bar needs to hold its figure inside. */
const week_label_px = 16;

export function WeeklyEmissions({
  week,
  todayGrams,
}: {
  week: readonly WeekDay[];
  todayGrams: number | null;
}) {
  const days = chart_week(week, todayGrams);
  const total = days.reduce((n, d) => n + d.grams, 0);
  const scale = week_scale(days);
  return (
    <section data-testid="weekly-emissions" className="glass-panel-soft">
      <CardHead
        title="Weekly Carbon Emissions"
        line="CO₂ emitted by your device each day"
        badge={
          <span style={{ fontSize: 13, color: "rgba(255,255,255,0.8)" }}>
            Total this week: {(total / 1000).toFixed(2)} kg CO₂
          </span>
        }
      />
      {days.length === 0 ? (
        <p
          style={{
            margin: 0,
            padding: "36px 0",
            textAlign: "center",
            color: "rgba(255,255,255,0.4)",
          }}
        >
          Collecting data...
        </p>
      ) : (
        <div style={{ display: "flex", justifyContent: "space-between", gap: 8 }}>
          {days.map((d) => {
            const px = week_bar_px(d.grams, scale);
            return (
              <div
                key={d.date}
                data-testid="week-day"
                data-date={d.date}
                style={{ flex: 1, display: "flex", flexDirection: "column", alignItems: "center" }}
              >
                <div
                  style={{ height: 100, width: "100%", display: "flex", alignItems: "flex-end" }}
                >
                  <div
                    data-testid="week-bar"
                    style={{
                      position: "relative",
                      width: "100%",
                      height: px,
                      borderRadius: 6,
                      background: "var(--bar-gradient)",
                      display: "flex",
                      alignItems: "flex-start",
                      justifyContent: "center",
                      fontSize: 10,
                      fontWeight: 600,
                    }}
                  >
                    {/* A bar too short for its figure carries it just above. */}
                    <span
                      style={
                        px < week_label_px
                          ? { position: "absolute", bottom: "100%", paddingBottom: 2 }
                          : { paddingTop: 2 }
                      }
                    >
                      {week_bar_label(d.grams)}
                    </span>
                  </div>
                </div>
                <span style={{ marginTop: 6, fontSize: 12, color: "rgba(255,255,255,0.7)" }}>
                  {d.label}
                </span>
              </div>
            );
          })}
        </div>
      )}
    </section>
  );
}
