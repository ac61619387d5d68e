// "Weekly Activity": the uptime chart, the Fast Startup card and "Full Shutdown?".
import { ChevronDown, ChevronRight, Power, ShieldCheck, Zap } from "lucide-react";
import { memo, useState } from "react";
import type { DailySnapshot } from "../../hosted/daily_stats";
import { InfoHint } from "../../shell/widgets/InfoHint";
import { format_co2_from_kg, format_energy_from_kwh } from "../../shell/format";
import { chart_days, uptime_bar_height, uptime_summary } from "./activity_model";
import { panel_style } from "./table_styles";
import { Dialog, DialogCancelButton, DialogIcon } from "./table_widgets";

export interface SleepHibernateStats {
  fast_startup_detected: boolean;
  estimated_sleep_energy_kwh: number;
  estimated_yearly_waste_kwh: number;
  estimated_yearly_waste_co2_kg: number;
}

/**
 * The week up to `today` (a `Date.toDateString()` text): drawn again when the snapshots or the
 * day change, not at every poll of the page around it.
 */
export const WeeklyChart = memo(function WeeklyChart({
  week,
  today,
}: {
  week: readonly DailySnapshot[];
  today: string;
}) {
  const days = chart_days(new Date(today));
  const values = days.map((d) => week.find((s) => s.date === d.key)?.uptime_hours ?? null);
  const { average, total } = uptime_summary(values);
  return (
    <section style={panel_style} className="mt-4 p-4" data-testid="weekly-activity">
      <h2 className="font-semibold">Weekly Activity</h2>
      <p className="mt-1 flex items-center gap-1 text-sm text-white/70">
        Daily Uptime (hours)
        <InfoHint text="Uptime includes time your device spent in sleep or hibernate mode. Days showing 20+ hours likely include sleep time." />
      </p>
      <div className="mt-3 flex items-end justify-between gap-2" style={{ height: 180 }}>
        {days.map((d, i) => {
          const value = values[i] ?? null;
          return (
            <div
              key={d.key}
              className="flex flex-1 flex-col items-center justify-end"
              style={{ height: "100%" }}
              data-testid="uptime-day"
              data-date={d.key}
            >
              {value === null ? (
                <>
                  <span style={{ fontSize: 10, color: "rgba(255,255,255,0.4)" }}>No data</span>
                  <div
                    style={{
                      width: "100%",
                      maxWidth: 48,
                      height: 40,
                      border: "1px dashed rgba(255,255,255,0.25)",
                      borderRadius: 6,
                    }}
                  />
                </>
              ) : (
                <>
                  <span style={{ fontSize: 11, fontWeight: 600 }}>{`${value.toFixed(1)}h`}</span>
                  <div
                    data-testid="uptime-bar"
                    style={{
                      width: "100%",
                      maxWidth: 48,
                      height: uptime_bar_height(value),
                      borderRadius: 6,
                      background: "linear-gradient(to top, #0914C1, #1ECB77)",
                      border: d.isToday ? "2px solid #f59e0b" : undefined,
                      boxShadow: d.isToday ? "0 0 10px rgba(245,158,11,0.6)" : undefined,
                    }}
                  />
                </>
              )}
            </div>
          );
        })}
      </div>
      <div className="mt-2 flex justify-between gap-2">
        {days.map((d) => (
          <div
            key={d.key}
            className="flex-1 text-center"
            style={{
              fontSize: 11,
              fontWeight: d.isToday ? 700 : 400,
              color: d.isToday ? "#0914C1" : "rgba(255,255,255,0.7)",
            }}
          >
            <div>{d.weekday}</div>
            <div>{d.label}</div>
          </div>
        ))}
      </div>
      <div className="mt-3 flex justify-between text-sm text-white/80" data-testid="uptime-summary">
        <span>
          Average: <b>{`${average.toFixed(1)}h/day`}</b>
        </span>
        <span>
          Total: <b>{`${total.toFixed(1)}h this week`}</b>
        </span>
      </div>
    </section>
  );
});

export const FastStartupCard = memo(function FastStartupCard({
  stats,
  onShutdown,
}: {
  stats: SleepHibernateStats;
  onShutdown: () => void;
}) {
  const [howTo, setHowTo] = useState(false);
  if (!stats.fast_startup_detected) {
    return (
      <section
        className="mt-4 flex items-center gap-3 rounded-2xl p-4"
        style={{ background: "rgba(30,203,119,0.15)", border: "1px solid #1ECB77" }}
        data-testid="fast-startup-card"
      >
        <ShieldCheck size={24} color="#1ECB77" />
        <div>
          <p className="font-semibold" style={{ color: "#1ECB77" }}>
            Good shutdown habits!
          </p>
          <p className="text-sm text-white/80">
            Your PC shuts down properly, minimising idle energy waste.
          </p>
        </div>
      </section>
    );
  }
  const energy = format_energy_from_kwh(stats.estimated_yearly_waste_kwh);
  const co2 = format_co2_from_kg(stats.estimated_yearly_waste_co2_kg);
  return (
    <section style={panel_style} className="mt-4 p-4" data-testid="fast-startup-card">
      <p className="flex items-center gap-2 font-semibold" style={{ color: "#f59e0b" }}>
        <Zap size={18} /> Fast Startup Detected
      </p>
      <p className="mt-1 text-sm text-white/80">
        Your PC uses Windows Fast Startup (hibernate) instead of full shutdown. This means your
        computer is never truly off.
      </p>
      <div
        className="mt-3 grid grid-cols-2 gap-3 rounded-xl p-3"
        style={{ background: "rgba(245,158,11,0.12)", border: "1px solid rgba(245,158,11,0.4)" }}
      >
        <div>
          <p className="text-xs text-white/60">Sleep energy this week</p>
          <p className="font-semibold">{`${(stats.estimated_sleep_energy_kwh * 1000).toFixed(1)}Wh`}</p>
        </div>
        <div>
          <p className="text-xs text-white/60">Yearly projection</p>
          <p className="font-semibold">{`${energy} (${co2})`}</p>
        </div>
      </div>
      <p className="mt-3 text-sm">
        {`Disable Fast Startup in Windows Power Settings to save up to ${energy} and ${co2} per year`}
      </p>
      <button
        type="button"
        className="mt-2 flex items-center gap-1 text-sm text-white/80"
        onClick={() => {
          setHowTo((h) => !h);
        }}
        aria-expanded={howTo}
      >
        How to disable {howTo ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
      </button>
      {howTo && (
        <p className="mt-1 text-xs text-white/70">
          Settings &gt; System &gt; Power &gt; Additional power settings &gt; Choose what the power
          buttons do &gt; Change settings currently unavailable &gt; Uncheck{" "}
          <b>&quot;Turn on fast startup&quot;</b>
        </p>
      )}
      <button
        type="button"
        className="mt-3 inline-flex items-center gap-2 rounded-lg px-4 py-2 text-sm font-semibold text-white"
        style={{ background: "#ef4444" }}
        onClick={onShutdown}
      >
        <Power size={14} /> Full Shutdown Now
      </button>
    </section>
  );
});

export function ShutdownDialog({
  onConfirm,
  onClose,
}: {
  onConfirm: () => void;
  onClose: () => void;
}) {
  return (
    <Dialog label="Full Shutdown?" onClose={onClose}>
      <DialogIcon color="rgba(239,68,68,0.2)">
        <Power size={24} color="#ef4444" />
      </DialogIcon>
      <h2 className="text-center text-lg font-semibold">Full Shutdown?</h2>
      <p className="mt-2 text-center text-sm">
        This will perform a full shutdown (bypassing Fast Startup).
        <br />
        <span style={{ color: "#f59e0b" }}>Save your work first.</span>
      </p>
      <div className="mt-4 flex justify-center gap-3">
        <button
          type="button"
          onClick={onConfirm}
          className="rounded-lg px-4 py-2 text-sm font-semibold text-white"
          style={{ background: "#ef4444" }}
        >
          Shut Down
        </button>
        <DialogCancelButton onClick={onClose} />
      </div>
    </Dialog>
  );
}
