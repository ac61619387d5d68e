// Pieces of the activity page's tables and dialogs.
import { ArrowDown, ArrowUp, ArrowUpDown, Lock, X } from "lucide-react";
import type { CSSProperties, ReactNode } from "react";
import type { SortDirection } from "../../shell/activity_tables";
import { header_cell_style } from "./table_styles";

const align_class = { left: "text-left", right: "text-right", center: "text-center" } as const;

export function SortableHeader({
  label,
  column,
  current,
  direction,
  onSort,
  align = "left",
  style,
}: {
  label: string;
  column: string;
  current: string;
  direction: SortDirection | null;
  onSort: (column: string) => void;
  align?: "left" | "right" | "center";
  style?: CSSProperties;
}) {
  const active = current === column && direction !== null;
  const justify =
    align === "right" ? "justify-end" : align === "center" ? "justify-center" : "justify-start";
  return (
    <th
      className={`cursor-pointer select-none ${align_class[align]}`}
      style={{ ...header_cell_style, ...style }}
      onClick={() => {
        onSort(column);
      }}
      aria-sort={active ? (direction === "asc" ? "ascending" : "descending") : "none"}
    >
      <span className={`inline-flex items-center gap-1 ${justify}`}>
        {label}
        <span style={{ width: 12, display: "inline-flex" }}>
          {active && direction === "asc" && <ArrowUp size={12} />}
          {active && direction === "desc" && <ArrowDown size={12} />}
          {!active && <ArrowUpDown size={12} style={{ opacity: 0.3 }} />}
        </span>
      </span>
    </th>
  );
}

/** A table's sortable column: its label, sort key, width and alignment (left unless given). */
export type SortColumn = readonly [
  label: string,
  column: string,
  width: string,
  align?: "left" | "right" | "center",
];

/** The sortable headers of one table, all driven by the same sort state. */
export function SortableHeaders({
  columns,
  current,
  direction,
  onSort,
}: {
  columns: readonly SortColumn[];
  current: string;
  direction: SortDirection | null;
  onSort: (column: string) => void;
}) {
  return (
    <>
      {columns.map(([label, column, width, align]) => (
        <SortableHeader
          key={column}
          label={label}
          column={column}
          current={current}
          direction={direction}
          onSort={onSort}
          align={align}
          style={{ width }}
        />
      ))}
    </>
  );
}

export function PlainHeader({
  label,
  align = "left",
  style,
}: {
  label: string;
  align?: "left" | "right" | "center";
  style?: CSSProperties;
}) {
  return (
    <th className={align_class[align]} style={{ ...header_cell_style, ...style }}>
      {label}
    </th>
  );
}

export function EndProcessButton({
  onClick,
  tooltip,
  disabled,
}: {
  onClick: () => void;
  tooltip: string;
  disabled: boolean;
}) {
  return (
    <button
      type="button"
      title={tooltip}
      aria-label={tooltip}
      disabled={disabled}
      onClick={(e) => {
        e.stopPropagation();
        if (!disabled) onClick();
      }}
      className="inline-flex items-center justify-center text-white enabled:bg-[#1d4ed8] enabled:hover:bg-[#2563eb]"
      style={{
        width: 28,
        height: 28,
        borderRadius: 4,
        background: disabled ? "rgba(255,255,255,0.1)" : undefined,
        opacity: disabled ? 0.6 : 1,
        cursor: disabled ? "not-allowed" : "pointer",
        fontSize: 10,
        fontWeight: 700,
      }}
    >
      {disabled ? "..." : <X size={12} />}
    </button>
  );
}

export function SystemProcessLock({
  tooltip = "System process, cannot be terminated from Tovra",
}: {
  tooltip?: string;
}) {
  return (
    <span
      title={tooltip}
      className="inline-flex items-center justify-center"
      style={{
        width: 28,
        height: 28,
        borderRadius: 4,
        background: "rgba(255,255,255,0.08)",
        border: "1px solid rgba(255,255,255,0.15)",
        cursor: "not-allowed",
      }}
    >
      <Lock size={12} style={{ opacity: 0.6 }} />
    </span>
  );
}

/** A dialog over the page; a click beside it closes it. */
export function Dialog({
  label,
  onClose,
  children,
}: {
  label: string;
  onClose: () => void;
  children: ReactNode;
}) {
  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center"
      style={{ background: "rgba(0,0,0,0.6)" }}
      onClick={onClose}
      data-testid="dialog-backdrop"
    >
      <div
        role="dialog"
        aria-label={label}
        className="text-white"
        style={{
          width: 420,
          maxWidth: "90vw",
          padding: 24,
          borderRadius: 16,
          background: "#0b1437",
          border: "1px solid rgba(255,255,255,0.15)",
          boxShadow: "0 8px 32px rgba(0,0,0,0.4)",
        }}
        onClick={(e) => {
          e.stopPropagation();
        }}
      >
        {children}
      </div>
    </div>
  );
}

export function DialogCancelButton({ onClick }: { onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="rounded-lg px-4 py-2 text-sm"
      style={{ background: "rgba(255,255,255,0.1)" }}
    >
      Cancel
    </button>
  );
}

export function DialogIcon({ color, children }: { color: string; children: ReactNode }) {
  return (
    <div
      className="mx-auto mb-3 flex items-center justify-center"
      style={{ width: 48, height: 48, borderRadius: 9999, background: color }}
    >
      {children}
    </div>
  );
}

// Shared with the agent page, which shows its failed actions the same way.
export { ErrorBox } from "../../shell/widgets/ErrorBox";
