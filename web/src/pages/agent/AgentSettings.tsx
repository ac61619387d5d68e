// The agent's schedule card, the automation preferences and the file-scan settings.
import { Plus, X } from "lucide-react";
import { class_names } from "../../shell/class_names";
import { useState } from "react";
import { capitalize } from "../../shell/format";
import { age_years_note } from "./agent_format";
import {
  convert_min_size_unit,
  max_age_days,
  min_age_days,
  shown_size,
  size_units,
  typed_age_days,
  typed_size_kb,
  type SizeUnit,
} from "./agent_model";
import type { FileFilter, Schedule, Trust } from "./agent_records";

const schedules: readonly Schedule[] = ["manual", "daily", "weekly"];
const trusts: readonly Trust[] = ["auto", "ask", "skip"];

export function ScheduleCard({
  value,
  onChange,
}: {
  value: Schedule | null;
  onChange: (schedule: Schedule) => void;
}) {
  return (
    <div
      data-testid="schedule-card"
      className="glass-panel mt-4 flex flex-wrap items-center justify-between gap-3"
    >
      <div>
        <div className="text-base font-semibold">Schedule</div>
        <div className="text-xs text-white/70">Tap to change</div>
      </div>
      <div className="flex gap-2" role="group" aria-label="Schedule">
        {schedules.map((s) => {
          const chosen = value === s;
          return (
            <button
              key={s}
              type="button"
              aria-pressed={chosen}
              disabled={value === null}
              onClick={() => {
                onChange(s);
              }}
              className={class_names(
                "rounded-full px-4 py-1.5 text-sm font-semibold disabled:opacity-50",
                chosen ? "bg-white text-brand-blue" : "bg-white/15 text-white",
              )}
            >
              {capitalize(s)}
            </button>
          );
        })}
      </div>
    </div>
  );
}

const trust_fill: Record<Trust, string> = {
  auto: "bg-brand-green",
  ask: "bg-brand-blue",
  skip: "bg-white/25",
};

export function TrustRow({
  label,
  value,
  onChange,
  first = false,
}: {
  label: string;
  value: Trust | null;
  onChange: (trust: Trust) => void;
  first?: boolean;
}) {
  return (
    <div
      data-testid="trust-row"
      className={class_names(
        "flex items-center justify-between gap-3 py-3",
        !first && "border-t border-white/12",
      )}
    >
      <span className="text-sm font-medium">{label}</span>
      <div className="flex gap-2" role="group" aria-label={label}>
        {trusts.map((t) => {
          const chosen = value === t;
          return (
            <button
              key={t}
              type="button"
              aria-pressed={chosen}
              disabled={value === null}
              onClick={() => {
                onChange(t);
              }}
              className={class_names(
                "rounded-full px-3 py-1 text-xs font-semibold disabled:opacity-50",
                chosen ? [trust_fill[t], "text-white"] : "bg-white/6 text-white/55",
              )}
            >
              {capitalize(t)}
            </button>
          );
        })}
      </div>
    </div>
  );
}

export interface FilterOperations {
  onUpdate: (filter: FileFilter, delayed: boolean) => void;
  onAddFolder: () => void;
  onRemoveFolder: (path: string) => void;
  onReset: () => void;
}

const label_class = "mb-1.5 text-[13px] font-semibold";
const field_class =
  "tovra-no-spinner w-20 rounded-lg border border-white/25 bg-white/10 px-2 py-1 text-sm text-white outline-none focus:border-white/60";

/** A number field that shows what the person types until it loses the focus. */
function NumberField({
  label,
  value,
  min,
  max,
  onText,
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  onText: (text: string) => void;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      type="number"
      aria-label={label}
      className={field_class}
      min={min}
      max={max}
      step={1}
      value={draft ?? String(value)}
      onChange={(e) => {
        setDraft(e.target.value);
        onText(e.target.value);
      }}
      onBlur={() => {
        setDraft(null);
      }}
    />
  );
}

export function AgentFileFilterEditor({
  filter,
  onUpdate,
  onAddFolder,
  onRemoveFolder,
  onReset,
}: { filter: FileFilter } & FilterOperations) {
  const [unit, setUnit] = useState<SizeUnit>("MB");
  const size = shown_size(filter.min_size_kb, unit);
  const { max: size_max, kb: unit_kb } = size_units[unit];
  const years = age_years_note(filter.min_age_days);

  const set_size_text = (text: string) => {
    const kb = typed_size_kb(text, unit);
    if (kb !== null) onUpdate({ ...filter, min_size_kb: kb }, true);
  };
  const set_age_text = (text: string) => {
    const days = typed_age_days(text);
    if (days !== null) onUpdate({ ...filter, min_age_days: days }, true);
  };
  const choose_unit = (next: SizeUnit) => {
    if (next === unit) return;
    const converted = convert_min_size_unit(size, unit, next, filter.min_size_kb);
    setUnit(next);
    onUpdate({ ...filter, min_size_kb: converted.kb }, false);
  };

  return (
    <div data-testid="file-filter" className="glass-panel">
      <p className="mb-4 text-[13px] text-white/75">
        Configure which folders the Agent scans and what counts as a candidate. Changes apply on the
        next scan.
      </p>

      <div className={label_class}>Folders to scan</div>
      <div className="flex flex-wrap items-center gap-2">
        {filter.folders.map((path) => (
          <span
            key={path}
            data-testid="folder-chip"
            className="flex max-w-[320px] items-center gap-1 rounded-full bg-white/15 py-1 pr-1 pl-3 text-xs"
          >
            <span className="truncate [direction:rtl]" title={path}>
              <bdi>{path}</bdi>
            </span>
            <button
              type="button"
              aria-label={`Remove ${path}`}
              className="rounded-full p-0.5 hover:bg-white/20"
              onClick={() => {
                onRemoveFolder(path);
              }}
            >
              <X size={12} aria-hidden="true" />
            </button>
          </span>
        ))}
        {filter.folders.length === 0 && (
          <span className="text-xs text-white/70">No folders selected. Files scan will skip.</span>
        )}
        <button
          type="button"
          onClick={onAddFolder}
          className="flex items-center gap-1 rounded-full border border-white/30 px-3 py-1 text-xs font-semibold hover:bg-white/10"
        >
          <Plus size={12} aria-hidden="true" />
          Add folder
        </button>
      </div>

      <div className={class_names(label_class, "mt-[18px]")}>Minimum file size</div>
      <div className="flex items-center gap-2">
        <NumberField
          label="Minimum file size"
          value={size}
          min={1}
          max={size_max}
          onText={set_size_text}
        />
        <div className="flex gap-1" role="group" aria-label="Size unit">
          {(Object.keys(size_units) as SizeUnit[]).map((u) => (
            <button
              key={u}
              type="button"
              aria-pressed={u === unit}
              onClick={() => {
                choose_unit(u);
              }}
              className={class_names(
                "rounded-md px-2.5 py-1 text-xs font-semibold",
                u === unit ? "bg-brand-blue text-white" : "bg-white/10 text-white/75",
              )}
            >
              {u}
            </button>
          ))}
        </div>
      </div>
      <input
        type="range"
        aria-label="Minimum file size slider"
        className="mt-2 w-full accent-brand-green"
        min={1}
        max={size_max}
        step={1}
        value={size}
        onChange={(e) => {
          onUpdate({ ...filter, min_size_kb: Math.trunc(Number(e.target.value)) * unit_kb }, true);
        }}
      />

      <div className={class_names(label_class, "mt-[18px]")}>Not modified for</div>
      <div className="flex items-center gap-2 text-sm">
        <NumberField
          label="Not modified for"
          value={filter.min_age_days}
          min={min_age_days}
          max={max_age_days}
          onText={set_age_text}
        />
        <span>days</span>
        {years !== null && <span className="text-white/70">{years}</span>}
      </div>
      <input
        type="range"
        aria-label="Not modified for slider"
        className="mt-2 w-full accent-brand-green"
        min={min_age_days}
        max={max_age_days}
        step={1}
        value={filter.min_age_days}
        onChange={(e) => {
          onUpdate({ ...filter, min_age_days: Math.trunc(Number(e.target.value)) }, true);
        }}
      />

      <button
        type="button"
        onClick={onReset}
        className="mt-4 text-xs text-white/80 underline underline-offset-2 hover:text-white"
      >
        Reset to defaults
      </button>
    </div>
  );
}
