// A collapsible section of the latest findings and its paged list of rows.
import { ChevronDown, ChevronRight } from "lucide-react";
import { class_names } from "../../shell/class_names";
import { useState, type ReactNode } from "react";
import { format_agent_energy } from "./agent_format";
import {
  page_count,
  rows_per_page,
  section_right_text,
  section_title,
  type FindingRowData,
} from "./agent_model";
import { ErrorBox } from "../../shell/widgets/ErrorBox";

export interface FindingsSectionProps {
  id: string;
  title: string;
  count: number | null;
  co2: number | null;
  kwh: number | null;
  right?: string | null;
  expanded: boolean;
  onToggle: () => void;
  children: ReactNode;
}

export function FindingsSection({
  id,
  title,
  count,
  co2,
  kwh,
  right = null,
  expanded,
  onToggle,
  children,
}: FindingsSectionProps) {
  const right_text = section_right_text(count, co2, kwh, right, format_agent_energy);
  const dimmed = count === 0 && right === null;
  const open = expanded && (count === null || count > 0);
  const Chevron = expanded ? ChevronDown : ChevronRight;
  return (
    <section data-testid={`findings-${id}`} className="glass-panel mb-3 p-0">
      <button
        type="button"
        onClick={onToggle}
        aria-expanded={expanded}
        className={class_names(
          "flex w-full cursor-pointer items-center justify-between gap-3 px-[18px] py-3.5 text-left",
          dimmed && "opacity-60",
        )}
      >
        <span className="flex min-w-0 items-center gap-2 text-[15px] font-semibold">
          <Chevron size={16} aria-hidden="true" />
          <span className="truncate" data-testid="section-title">
            {section_title(title, count)}
          </span>
        </span>
        {right_text !== null && (
          <span className="shrink-0 text-[13px] text-white/80" data-testid="section-right">
            {right_text}
          </span>
        )}
      </button>
      {open && <div className="px-[18px] pb-3.5">{children}</div>}
    </section>
  );
}

const pager_button =
  "rounded-md px-2 py-1 text-[13px] font-semibold bg-white/10 hover:bg-white/20 " +
  "disabled:opacity-40 disabled:hover:bg-white/10";

export interface PagedFindingListProps {
  rows: FindingRowData[];
  resetKey: string;
  /** The key of the row whose action is running. */
  inFlight: string | null;
  /** The failure text of a row's last action, by row key. */
  errors: Readonly<Record<string, string>>;
  onAction: (row: FindingRowData) => void;
}

/** Ten rows to a page; the pages start again from the first when `resetKey` changes. */
export function PagedFindingList({
  rows,
  resetKey,
  inFlight,
  errors,
  onAction,
}: PagedFindingListProps) {
  const [index, setIndex] = useState(0);
  const [seenKey, setSeenKey] = useState(resetKey);
  const pages = page_count(rows.length);
  let page = index;
  if (seenKey !== resetKey) {
    setSeenKey(resetKey);
    setIndex(0);
    page = 0;
  } else if (index > pages - 1 && index > 0) {
    // Rows acted on have emptied this page: go back one.
    setIndex(index - 1);
    page = index - 1;
  }
  page = Math.min(page, pages - 1);
  const shown = rows.slice(page * rows_per_page, (page + 1) * rows_per_page);
  return (
    <div>
      <ul className="flex flex-col gap-2">
        {shown.map((row) => (
          <li
            key={row.key}
            data-testid="finding-row"
            className="flex items-center gap-3 rounded-xl bg-white/8 px-3 py-2.5"
          >
            <div className="min-w-0 flex-1">
              <div className="truncate text-sm font-semibold" data-testid="finding-primary">
                {row.primary}
              </div>
              <div className="truncate text-xs text-white/75">{row.secondary.join(" · ")}</div>
              {row.tertiary !== undefined && (
                <div
                  className="truncate text-left text-[11px] text-white/55 [direction:rtl]"
                  title={row.tertiary}
                  data-testid="finding-location"
                  // Cut at the start so that the end of a long path stays visible.
                >
                  <bdi>{row.tertiary}</bdi>
                </div>
              )}
              {errors[row.key] !== undefined && (
                <ErrorBox text={errors[row.key] ?? ""} testId="finding-error" />
              )}
            </div>
            <button
              type="button"
              onClick={() => {
                onAction(row);
              }}
              disabled={inFlight === row.key}
              className="shrink-0 rounded-lg bg-brand-blue px-3 py-1.5 text-xs font-semibold text-white hover:brightness-110 disabled:opacity-60"
            >
              {inFlight === row.key ? "Working..." : row.actionLabel}
            </button>
          </li>
        ))}
      </ul>
      {pages > 1 && (
        <div className="mt-3 flex items-center justify-center gap-2" data-testid="pager">
          <button
            type="button"
            aria-label="First page"
            className={pager_button}
            disabled={page === 0}
            onClick={() => {
              setIndex(0);
            }}
          >
            {"<<"}
          </button>
          <button
            type="button"
            aria-label="Previous page"
            className={pager_button}
            disabled={page === 0}
            onClick={() => {
              setIndex(page - 1);
            }}
          >
            {"<"}
          </button>
          <span className="px-2 text-[13px]" data-testid="page-label">
            {`Page ${String(page + 1)} of ${String(pages)}`}
          </span>
          <button
            type="button"
            aria-label="Next page"
            className={pager_button}
            disabled={page === pages - 1}
            onClick={() => {
              setIndex(page + 1);
            }}
          >
            {">"}
          </button>
          <button
            type="button"
            aria-label="Last page"
            className={pager_button}
            disabled={page === pages - 1}
            onClick={() => {
              setIndex(pages - 1);
            }}
          >
            {">>"}
          </button>
        </div>
      )}
    </div>
  );
}
