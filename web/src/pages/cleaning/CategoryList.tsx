import { Folder } from "lucide-react";
import { class_names } from "../../shell/class_names";
import type { Dispatch, SetStateAction } from "react";
import { Button } from "../../shell/widgets/Button";
import { Checkbox } from "../../shell/widgets/Checkbox";
import {
  one_decimal_locale,
  selection_line,
  totals,
  type CleaningCategory,
} from "./cleaning_model";

interface Props {
  categories: CleaningCategory[];
  selected: string[];
  setSelected: Dispatch<SetStateAction<string[]>>;
  stopped: boolean;
  onClean: () => void;
  onView: (category: CleaningCategory) => void;
}

function SummaryCard({ title, value, line }: { title: string; value: string; line: string }) {
  return (
    <div className="rounded-2xl border border-white/20 bg-white/10 p-5 backdrop-blur">
      <p className="text-sm text-white/80">{title}</p>
      <p className="mt-1 text-2xl font-bold" data-testid={`total-${title}`}>
        {value}
      </p>
      <p className="mt-1 text-xs text-white/70">{line}</p>
    </div>
  );
}

/** The results: totals, the selection and one card per category. */
export function CategoryList({
  categories,
  selected,
  setSelected,
  stopped,
  onClean,
  onView,
}: Props) {
  const all = totals(categories);
  const chosen = totals(categories.filter((c) => selected.includes(c.id)));
  const toggle = (id: string) => {
    setSelected((s) => (s.includes(id) ? s.filter((x) => x !== id) : [...s, id]));
  };
  return (
    <div className="space-y-5">
      {stopped && (
        <div className="rounded-xl border border-warning bg-warning/15 px-4 py-3 text-sm text-[#fbbf24]">
          ⓘ Scan stopped, showing partial results. Run a full scan for complete analysis.
        </div>
      )}
      <div className="grid grid-cols-3 gap-4">
        <SummaryCard
          title="Total Cleanable Space"
          value={`${one_decimal_locale(all.gb)} GB`}
          line="Across all categories"
        />
        <SummaryCard
          title="Potential CO₂ Savings"
          value={`${one_decimal_locale(all.kg)} kg`}
          line="Annual reduction"
        />
        <SummaryCard
          title="Items Found"
          value={all.items.toLocaleString()}
          line="Files and applications"
        />
      </div>
      <div className="flex flex-wrap items-center justify-between gap-4">
        <div className="flex gap-2">
          <Button
            variant="outline"
            className="border-[#1ECB77] text-[#0b1437]"
            onClick={() => {
              setSelected(categories.map((c) => c.id));
            }}
          >
            Select All
          </Button>
          <Button
            variant="outline"
            className="text-[#0b1437]"
            onClick={() => {
              setSelected([]);
            }}
          >
            Deselect All
          </Button>
        </div>
        {/* Kept in the layout while nothing is selected, so selecting moves nothing. */}
        <div
          className={`ml-auto flex min-w-[22rem] items-center justify-end gap-4 ${selected.length > 0 ? "" : "invisible"}`}
          data-testid="selection-bar"
        >
          <div className="text-right">
            <p className="text-xs text-white/70">Selected</p>
            <p className="text-sm font-semibold whitespace-nowrap" data-testid="selection-totals">
              {selection_line(chosen)}
            </p>
          </div>
          <Button
            className="bg-brand-green text-navy hover:bg-brand-green hover:brightness-110"
            onClick={onClean}
          >
            Clean Selected
          </Button>
        </div>
      </div>
      <div className="space-y-3">
        {categories.map((c) => {
          const on = selected.includes(c.id);
          return (
            <div
              key={c.id}
              data-testid={`category-${c.id}`}
              onClick={() => {
                toggle(c.id);
              }}
              className={class_names(
                "flex cursor-pointer items-center gap-4 rounded-2xl border-2 p-4 backdrop-blur transition-colors",
                on ? "border-brand-green bg-brand-green/18" : "border-white/20 bg-white/10",
              )}
            >
              <Checkbox
                checked={on}
                aria-label={`Select ${c.category}`}
                onClick={(e) => {
                  e.stopPropagation();
                }}
                onCheckedChange={() => {
                  toggle(c.id);
                }}
              />
              <Folder size={22} />
              <div className="min-w-0 flex-1">
                <p className="font-semibold">{c.category}</p>
                <p className="text-sm text-white/75">{c.description}</p>
              </div>
              <div className="grid grid-cols-3 gap-6 text-center text-sm">
                <div>
                  <p className="text-xs text-white/70">Items</p>
                  <p className="font-semibold">{c.items.toLocaleString()}</p>
                </div>
                <div>
                  <p className="text-xs text-white/70">Size</p>
                  <p className="font-semibold">{c.size}</p>
                </div>
                <div>
                  <p className="text-xs text-white/70">CO₂ Impact</p>
                  <p className="font-semibold">{c.co2Impact}</p>
                </div>
              </div>
              <Button
                size="sm"
                variant="outline"
                className="text-[#0b1437]"
                onClick={(e) => {
                  e.stopPropagation();
                  onView(c);
                }}
              >
                View Files
              </Button>
            </div>
          );
        })}
      </div>
    </div>
  );
}
