// One category's files: search, filters, sorting, pages, resizable columns and selection.
import {
  ArrowDown,
  ArrowUp,
  ArrowUpDown,
  ChevronLeft,
  Folder,
  FolderOpen,
  Trash2,
} from "lucide-react";
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type Dispatch,
  type SetStateAction,
} from "react";
import { count_text } from "../../shell/format";
import { class_names } from "../../shell/class_names";
import { storage_keys } from "../../shell/window_events";
import { Button } from "../../shell/widgets/Button";
import { Checkbox } from "../../shell/widgets/Checkbox";
import {
  age_buckets,
  column_keys,
  empty_table_text,
  fit_column_widths,
  file_age_bucket,
  file_name_hint,
  format_modified_date,
  min_column_widths,
  parent_folder,
  rows_per_page,
  size_filters,
  tips_for_category,
  visible_files,
  type AgeFilter,
  type CleaningCategory,
  type CleaningFile,
  type ColumnKey,
  type SortKey,
} from "./cleaning_model";
import type { FileViewState } from "./use_file_view_options";
import { host } from "../../shell/host_commands";

const headers: { key: ColumnKey; label: string; sort?: SortKey; right?: boolean }[] = [
  { key: "checkbox", label: "" },
  { key: "name", label: "Name", sort: "name" },
  { key: "folder", label: "Folder", sort: "folder" },
  { key: "size", label: "Size", sort: "size", right: true },
  { key: "lastModified", label: "Last modified", sort: "date", right: true },
  { key: "action", label: "Open" },
];

// The sticky block is opaque: rows scrolling under it must not show through (a backdrop blur
// is not drawn everywhere). The page's fixed gradient under a tint looks the same as the page.
// Figures stay on one line: at 13 px the widest size ("1023.99 KB") fits the size column's
// default 80 px; a column made narrower cuts them with an ellipsis.
const figure = "text-[13px] overflow-hidden text-ellipsis whitespace-nowrap";

interface Props {
  category: CleaningCategory;
  files: CleaningFile[];
  setFiles: Dispatch<SetStateAction<CleaningFile[]>>;
  options: FileViewState;
  onBack: () => void;
  onClean: () => void;
}

export function FileView({ category, files, setFiles, options: o, onBack, onClean }: Props) {
  const [hintPath, setHintPath] = useState<string | null>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const tableBoxRef = useRef<HTMLDivElement>(null);
  const [room, setRoom] = useState<number | null>(null);
  const { setSizeMenu } = o;

  // The table box's inner width, followed as the window is resized.
  useLayoutEffect(() => {
    const box = tableBoxRef.current;
    if (box === null) return;
    const measure = () => {
      setRoom(box.clientWidth);
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(box);
    return () => {
      observer.disconnect();
    };
  }, []);

  // Opened from a scrolled list, the view starts at its own top, not part-way down.
  useLayoutEffect(() => {
    rootRef.current?.scrollIntoView({ block: "start" });
  }, [category.id]);

  useEffect(() => {
    const close = (e: MouseEvent) => {
      if (menuRef.current && !menuRef.current.contains(e.target as Node)) setSizeMenu(false);
    };
    document.addEventListener("mousedown", close);
    return () => {
      document.removeEventListener("mousedown", close);
    };
  }, [setSizeMenu]);

  // Ages count from the moment the category was opened.
  const [now] = useState(() => Date.now());
  const rows = visible_files(files, o, now);
  const pages = Math.ceil(rows.length / rows_per_page);
  // A deletion may shorten the list below the current page; show its last page then.
  const page = Math.min(o.page, Math.max(1, pages));
  const shown = rows.slice((page - 1) * rows_per_page, page * rows_per_page);
  const selectedCount = files.filter((f) => f.selected).length;
  const counts = new Map<string, number>();
  for (const f of files) {
    const b = file_age_bucket(f, now);
    counts.set(b, (counts.get(b) ?? 0) + 1);
  }

  const toggle = (path: string) => {
    setFiles((list) => list.map((f) => (f.path === path ? { ...f, selected: !f.selected } : f)));
  };
  const selectAll = (on: boolean) => {
    setFiles((list) => list.map((f) => ({ ...f, selected: on })));
  };
  const chooseAge = (key: AgeFilter) => {
    o.setAge(key);
    o.setPage(1);
    if (key !== "all") {
      setFiles((list) => list.map((f) => ({ ...f, selected: file_age_bucket(f, now) === key })));
    }
  };
  const clickHeader = (key: SortKey) => {
    if (o.sort === key) o.setDir(o.dir === "asc" ? "desc" : "asc");
    else {
      o.setSort(key);
      o.setDir("asc");
    }
    o.setPage(1);
  };

  const widths = fit_column_widths(o.widths, room);

  const startResize = (key: ColumnKey, e: React.PointerEvent) => {
    e.preventDefault();
    e.stopPropagation();
    const startX = e.clientX;
    const startWidth = widths[key];
    let latest = o.widths;
    const body = document.body.style;
    const saved = { cursor: body.cursor, select: body.userSelect };
    body.cursor = "col-resize";
    body.userSelect = "none";
    const move = (ev: PointerEvent) => {
      const width = Math.max(min_column_widths[key], startWidth + ev.clientX - startX);
      o.setWidths((w) => (latest = { ...w, [key]: width }));
    };
    const up = () => {
      document.removeEventListener("pointermove", move);
      document.removeEventListener("pointerup", up);
      body.cursor = saved.cursor;
      body.userSelect = saved.select;
      try {
        localStorage.setItem(storage_keys.cleaningTableColumnWidths, JSON.stringify(latest));
      } catch {
        // A full or refused storage only loses the widths.
      }
    };
    document.addEventListener("pointermove", move);
    document.addEventListener("pointerup", up);
  };

  const tableWidth = column_keys.reduce((sum, k) => sum + widths[k], 0);
  const sizeLabel = size_filters.find((s) => s.key === o.size)?.label ?? "All Sizes";

  return (
    <div className="text-white" data-testid="file-view" ref={rootRef}>
      <div
        className="sticky top-0 z-10 space-y-3 bg-veiled-brand p-6"
        data-testid="file-view-header"
      >
        <Button
          variant="ghost"
          onClick={onBack}
          className="text-white hover:bg-white/10 hover:text-white"
        >
          <ChevronLeft /> Back to Categories
        </Button>
        <div className="flex items-center gap-3">
          <span className="flex size-11 items-center justify-center rounded-xl bg-brand-green">
            <Folder size={22} color="#0b1437" />
          </span>
          <div className="flex-1">
            <h1 className="text-xl font-semibold">{category.category}</h1>
            <p className="text-sm text-white/80">{category.description}</p>
          </div>
          <button
            type="button"
            onClick={() => {
              o.setTips(!o.tips);
            }}
            className="rounded-lg bg-white/15 px-3 py-1.5 text-sm hover:bg-white/25"
          >
            💡 Tips
          </button>
        </div>
        {o.tips && (
          <div className="relative rounded-xl bg-white/10 p-4 text-sm">
            <button
              type="button"
              aria-label="Close tips"
              className="absolute top-2 right-3 text-lg"
              onClick={() => {
                o.setTips(false);
              }}
            >
              ×
            </button>
            {tips_for_category(category.category).map((t) => (
              <p key={t}>
                <span className="text-brand-green">• </span>
                {t}
              </p>
            ))}
          </div>
        )}
      </div>
      <div className="space-y-3 px-6 pb-6">
        <div className="flex items-center justify-between">
          <div className="flex gap-2">
            <Button
              size="sm"
              variant="outline"
              className="border-[#1ECB77] text-[#0b1437]"
              onClick={() => {
                selectAll(true);
              }}
            >
              Select All
            </Button>
            <Button
              size="sm"
              variant="outline"
              className="text-[#0b1437]"
              onClick={() => {
                selectAll(false);
              }}
            >
              Deselect All
            </Button>
          </div>
          <div className="flex items-center gap-3">
            <span className="text-sm" data-testid="files-selected">
              {`${String(selectedCount)} of ${count_text(files.length, "file")} selected`}
            </span>
            {selectedCount > 0 && (
              <Button className="bg-brand-green text-navy hover:bg-brand-green" onClick={onClean}>
                <Trash2 /> Clean Selected Files
              </Button>
            )}
          </div>
        </div>
        <div className="flex gap-2">
          <input
            value={o.search}
            placeholder="🔍 Search files..."
            onChange={(e) => {
              o.setSearch(e.target.value);
              o.setPage(1);
            }}
            className="flex-1 rounded-lg bg-white/90 px-3 py-2 text-sm text-[#0b1437] outline-none"
          />
          <div ref={menuRef} className="relative">
            <button
              type="button"
              onClick={() => {
                o.setSizeMenu(!o.sizeMenu);
              }}
              className="min-w-32 rounded-lg bg-white/90 px-3 py-2 text-left text-sm text-[#0b1437]"
            >
              {`${sizeLabel} ▾`}
            </button>
            {o.sizeMenu && (
              <div
                role="listbox"
                className="absolute right-0 z-20 mt-1 w-36 rounded-lg bg-white py-1 text-sm text-[#0b1437] shadow-lg"
              >
                {size_filters.map((s) => (
                  <button
                    key={s.key}
                    type="button"
                    role="option"
                    aria-selected={s.key === o.size}
                    onClick={() => {
                      o.setSize(s.key);
                      o.setPage(1);
                      o.setSizeMenu(false);
                    }}
                    className={class_names(
                      "block w-full px-3 py-1.5 text-left hover:bg-slate-100",
                      s.key === o.size && "text-brand-green",
                    )}
                  >
                    {s.label}
                  </button>
                ))}
              </div>
            )}
          </div>
        </div>
        {files.length > 0 && (
          <p className="text-sm text-white/85" data-testid="age-summary">
            {age_buckets
              .filter((b) => (counts.get(b.key) ?? 0) > 0)
              .map((b, i) => (
                <span key={b.key}>
                  {i > 0 && <span className="mx-2 text-white/50">|</span>}
                  <button
                    type="button"
                    onClick={() => {
                      chooseAge(b.key);
                    }}
                    className="hover:underline"
                  >
                    <b>{count_text(counts.get(b.key) ?? 0, "file")}</b>
                    {` · ${b.label}`}
                  </button>
                </span>
              ))}
          </p>
        )}
        <div className="flex flex-wrap gap-2">
          {[
            { key: "all" as AgeFilter, label: "All", n: files.length },
            ...age_buckets.map((b) => ({
              key: b.key,
              label: b.label,
              n: counts.get(b.key) ?? 0,
            })),
          ].map((p) => (
            <button
              key={p.key}
              type="button"
              onClick={() => {
                chooseAge(p.key);
              }}
              className={class_names(
                "rounded-full px-3 py-1 text-xs font-medium",
                o.age === p.key ? "bg-brand-blue" : "bg-white/15",
              )}
            >
              {`${p.label} (${String(p.n)})`}
            </button>
          ))}
        </div>
        <div
          ref={tableBoxRef}
          className="max-h-[420px] overflow-auto rounded-xl bg-white/95 text-[#0b1437]"
        >
          <table className="table-fixed text-sm" style={{ width: tableWidth }}>
            <colgroup>
              {column_keys.map((k) => (
                <col key={k} style={{ width: widths[k] }} />
              ))}
            </colgroup>
            <thead className="sticky top-0 bg-slate-100">
              <tr>
                {headers.map((h) => (
                  <th
                    key={h.key}
                    className={`relative px-2 py-2 font-semibold whitespace-nowrap select-none ${h.right ? "text-right" : h.key === "action" ? "text-center" : "text-left"}`}
                  >
                    {h.sort ? (
                      <button
                        type="button"
                        onClick={() => {
                          clickHeader(h.sort as SortKey);
                        }}
                        className="inline-flex items-center gap-1"
                      >
                        {h.label}
                        {o.sort === h.sort ? (
                          o.dir === "asc" ? (
                            <ArrowUp size={12} />
                          ) : (
                            <ArrowDown size={12} />
                          )
                        ) : (
                          <ArrowUpDown size={12} className="opacity-40" />
                        )}
                      </button>
                    ) : (
                      h.label
                    )}
                    {h.key !== "action" && (
                      <span
                        data-testid={`resize-${h.key}`}
                        onPointerDown={(e) => {
                          startResize(h.key, e);
                        }}
                        className="absolute top-0 right-0 h-full w-1.5 cursor-col-resize"
                      />
                    )}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {shown.length === 0 && (
                <tr>
                  <td
                    colSpan={column_keys.length}
                    className="px-2 py-6 text-center text-slate-500"
                    data-testid="no-files"
                  >
                    {empty_table_text(files.length, o.search)}
                  </td>
                </tr>
              )}
              {shown.map((f) => {
                const hint = file_name_hint(f.name);
                const folder = parent_folder(f.path);
                return (
                  <tr
                    key={f.path}
                    data-testid="file-row"
                    onClick={() => {
                      toggle(f.path);
                    }}
                    className={class_names(
                      "cursor-pointer border-t border-slate-200",
                      f.selected && "bg-brand-green/15",
                    )}
                  >
                    <td className="px-2 py-1.5">
                      <Checkbox
                        checked={f.selected}
                        aria-label={`Select ${f.name}`}
                        onClick={(e) => {
                          e.stopPropagation();
                        }}
                        onCheckedChange={() => {
                          toggle(f.path);
                        }}
                      />
                    </td>
                    <td className="relative truncate px-2 py-1.5" title={f.name}>
                      <span
                        className={hint ? "underline decoration-dotted" : undefined}
                        onMouseEnter={() => {
                          if (hint) setHintPath(f.path);
                        }}
                        onMouseLeave={() => {
                          setHintPath(null);
                        }}
                      >
                        {f.name}
                      </span>
                      {hint && hintPath === f.path && (
                        <span className="absolute bottom-full left-2 z-30 w-64 rounded-lg bg-[#0b1437] p-2 text-xs whitespace-normal text-white shadow-lg">
                          {hint}
                        </span>
                      )}
                    </td>
                    <td className="truncate px-2 py-1.5" title={folder}>
                      {folder}
                    </td>
                    <td
                      className={`py-1.5 pr-2 pl-1 text-right ${figure}`}
                      title={f.size}
                      data-testid="file-size"
                    >
                      {f.size}
                    </td>
                    <td className={`px-2 py-1.5 text-right ${figure}`}>
                      {format_modified_date(f.lastModified)}
                    </td>
                    <td className="px-2 py-1.5 text-center">
                      <button
                        type="button"
                        title="Open file location"
                        onClick={(e) => {
                          e.stopPropagation();
                          host.open_file_location({ path: f.path }).catch(() => undefined);
                        }}
                      >
                        <FolderOpen size={16} />
                      </button>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
        {pages > 1 && (
          <div className="flex items-center justify-between text-sm">
            <span>
              {`Showing ${String((page - 1) * rows_per_page + 1)}-${String(Math.min(page * rows_per_page, rows.length))} of ${String(rows.length)} files`}
            </span>
            <div className="flex items-center gap-2">
              <Button
                variant="outline"
                size="sm"
                className="text-[#0b1437]"
                disabled={page <= 1}
                onClick={() => {
                  o.setPage(page - 1);
                }}
              >
                Previous
              </Button>
              <span>{`Page ${String(page)} of ${String(pages)}`}</span>
              <Button
                variant="outline"
                size="sm"
                className="text-[#0b1437]"
                disabled={page >= pages}
                onClick={() => {
                  o.setPage(page + 1);
                }}
              >
                Next
              </Button>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
