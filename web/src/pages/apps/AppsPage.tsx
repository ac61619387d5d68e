// The "apps" tab: installed applications, their live and lifetime footprint, and uninstalling.
import {
  ChevronLeft,
  ChevronRight,
  ChevronsLeft,
  ChevronsRight,
  Info,
  RefreshCw,
  Search,
  Trash2,
  Zap,
  type LucideIcon,
} from "lucide-react";
import { class_names } from "../../shell/class_names";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { effective_grid_intensity } from "../../model/grid_intensity";
import { count_text } from "../../shell/format";
import { kept } from "../../shell/kept";
import { usePoll } from "../../shell/use_poll";
import { LeafIcon } from "../../shell/widgets/LeafIcon";
import { LoadingScreen } from "../../shell/widgets/LoadingScreen";
import { RefreshButton } from "../../shell/widgets/RefreshButton";
import {
  app_rows,
  format_app_size,
  format_lifetime_co2,
  format_lifetime_energy,
  format_live_grams,
  format_live_mw,
  grams_per_hour_from_mw,
  install_date_label,
  is_live,
  lifetime_figures,
  live_note,
  page_buttons,
  page_count,
  poll_ms,
  repoll_loads,
  repoll_ms,
  rows_per_page,
  top_energy_users,
  top_users_subtitle,
  usage_window_due_ms,
  type AppSortKey,
  type InstalledApp,
} from "./apps_model";
import { host } from "../../shell/host_commands";

function PageButton({
  icon: Icon,
  title,
  disabled,
  onClick,
}: {
  icon: LucideIcon;
  title: string;
  disabled: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      disabled={disabled}
      onClick={onClick}
      className={class_names(
        "flex size-8 items-center justify-center rounded-md bg-white/15 text-white",
        disabled ? "cursor-not-allowed opacity-35" : "cursor-pointer",
      )}
    >
      <Icon size={16} />
    </button>
  );
}

function Card({ title, value }: { title: string; value: string }) {
  return (
    <div className="rounded-2xl border border-white/20 bg-white/10 p-5 backdrop-blur">
      <p className="text-sm text-white/80">{title}</p>
      <p className="mt-1 text-2xl font-bold" data-testid={`apps-${title}`}>
        {value}
      </p>
    </div>
  );
}

export function AppsPage() {
  const [apps, setApps] = useState<InstalledApp[]>([]);
  const [loading, setLoading] = useState(true);
  const [loaded, setLoaded] = useState(false);
  const [search, setSearch] = useState("");
  const [sortKey, setSortKey] = useState<AppSortKey>("energy");
  const [ascending, setAscending] = useState(false);
  const [pageIndex, setPageIndex] = useState(0);
  const [hovered, setHovered] = useState<string | null>(null);
  const [gPerKwh] = useState(() => effective_grid_intensity().gPerKwh);
  const [confirm, setConfirm] = useState<InstalledApp | null>(null);
  const [launching, setLaunching] = useState(false);
  const [launched, setLaunched] = useState<string | null>(null);
  const [widths, setWidths] = useState({ name: 280, publisher: 196 });
  const repoll = useRef<number | null>(null);
  const alive = useRef(true);
  const [openedAt] = useState(() => Date.now());
  const [usageOverdue, setUsageOverdue] = useState(false);

  /** Asks the host for the list; whoever calls it has set loading. */
  const fetch_list = useCallback(() => {
    const asked_at = Date.now();
    return host
      .get_installed_apps()
      .catch((error: unknown) => {
        console.error("Failed to load installed apps:", error);
        return null;
      })
      .then((list) => {
        if (!alive.current) return;
        if (Array.isArray(list)) {
          // An unchanged list keeps the one shown, so the table is not worked out again.
          setApps((shown) => kept(shown, list));
          if (asked_at - openedAt >= usage_window_due_ms) setUsageOverdue(true);
        }
        setLoading(false);
        setLoaded(true);
      });
  }, [openedAt]);

  const load = useCallback(() => {
    setLoading(true);
    return fetch_list();
  }, [fetch_list]);

  const stopRepoll = () => {
    if (repoll.current !== null) clearInterval(repoll.current);
    repoll.current = null;
  };

  useEffect(() => {
    alive.current = true;
    host.begin_cpu_sampling().catch((error: unknown) => {
      console.warn("begin_cpu_sampling failed:", error);
    });
    return () => {
      alive.current = false;
      stopRepoll();
    };
  }, []);

  // Loading starts set, so setting it again for the first request changes nothing.
  usePoll(load, poll_ms, { immediate: true });

  const lifetime = useMemo(() => lifetime_figures(apps, gPerKwh), [apps, gPerKwh]);
  const rows = useMemo(
    () => app_rows(apps, search, sortKey, ascending, lifetime),
    [apps, search, sortKey, ascending, lifetime],
  );
  const pages = page_count(rows.length);
  const page = Math.min(pageIndex, pages - 1);
  const shown = rows.slice(page * rows_per_page, (page + 1) * rows_per_page);
  const top = top_energy_users(apps);
  const { subtitle, empty } = top_users_subtitle(apps, usageOverdue);
  const totalKb = apps.reduce((s, a) => s + (a.size_kb ?? 0), 0);
  const totalKg = [...lifetime.values()].reduce((s, l) => s + l.kg, 0);

  const clickHeader = (key: AppSortKey) => {
    if (key === sortKey) setAscending(!ascending);
    else {
      setSortKey(key);
      setAscending(key === "name");
    }
    setPageIndex(0);
  };

  const uninstall = (app: InstalledApp) => {
    if (app.is_msix_uninstall) {
      host
        .uninstall_app({ uninstallString: app.uninstall_string ?? "" })
        .catch((error: unknown) => {
          console.error("[Apps] Uninstall failed:", error);
        });
      return;
    }
    setConfirm(app);
  };

  const confirmUninstall = async () => {
    if (!confirm) return;
    setLaunching(true);
    try {
      await host.uninstall_app({ uninstallString: confirm.uninstall_string ?? "" });
      if (alive.current) {
        setLaunched(confirm.name);
        stopRepoll();
        let loads = 0;
        repoll.current = window.setInterval(() => {
          void load();
          loads += 1;
          if (loads >= repoll_loads) {
            stopRepoll();
            setLaunched(null);
          }
        }, repoll_ms);
      }
    } catch (error) {
      console.error("[Apps] Uninstall failed:", error);
    }
    setConfirm(null);
    setLaunching(false);
  };

  const startResize = (key: "name" | "publisher", e: React.PointerEvent) => {
    e.preventDefault();
    const startX = e.clientX;
    const start = widths[key];
    const move = (ev: PointerEvent) => {
      const w = Math.min(500, Math.max(100, start + ev.clientX - startX));
      setWidths((ws) => ({ ...ws, [key]: w }));
    };
    const up = () => {
      document.removeEventListener("pointermove", move);
      document.removeEventListener("pointerup", up);
    };
    document.addEventListener("pointermove", move);
    document.addEventListener("pointerup", up);
  };

  if (!loaded) return <LoadingScreen title="Apps Review" message="Loading installed apps..." />;

  const header = (label: string, key?: AppSortKey, note = false) => {
    const active = key !== undefined && key === sortKey;
    return (
      <span
        className={class_names(
          "inline-flex items-center gap-1",
          key && "cursor-pointer",
          active && "text-brand-green",
        )}
        title={note ? live_note : undefined}
        onClick={
          key
            ? () => {
                clickHeader(key);
              }
            : undefined
        }
      >
        {label}
        {note && <Info size={12} />}
        {active && (ascending ? " ▲" : " ▼")}
      </span>
    );
  };

  const first = rows.length === 0 ? 0 : page * rows_per_page + 1;
  const last = Math.min((page + 1) * rows_per_page, rows.length);

  return (
    <div className="space-y-5 p-8 text-white" data-testid="apps-page">
      <div className="flex items-start justify-between">
        <div>
          <h1 className="flex items-center gap-2 text-2xl font-semibold">
            <LeafIcon size={20} />
            Apps Review
          </h1>
          <p className="mt-1 text-white/80">
            Review installed applications and their storage impact
          </p>
        </div>
        <RefreshButton onClick={() => void load()} refreshing={loading} />
      </div>
      <div className="grid grid-cols-3 gap-4">
        <Card title="Total Apps" value={apps.length.toLocaleString()} />
        <Card title="Total Size" value={format_app_size(totalKb)} />
        <Card title="Lifetime Footprint" value={format_lifetime_co2(totalKg)} />
      </div>
      <div>
        <h2 className="text-lg font-semibold">Top Energy Users</h2>
        <p className="text-sm text-white/75">{subtitle}</p>
        <div
          className="mt-2 rounded-2xl border border-white/20 bg-white/10 p-4 text-sm"
          data-testid="top-users"
        >
          {top.length === 0 ? (
            <p className="text-white/80">{empty}</p>
          ) : (
            <table className="w-full table-fixed">
              <thead className="text-left text-xs text-white/70">
                <tr>
                  <th className="w-8" />
                  <th>App</th>
                  <th className="w-36">{header("Live Energy", undefined, true)}</th>
                  <th className="w-40">{header("Live Emissions", undefined, true)}</th>
                </tr>
              </thead>
              <tbody>
                {top.map((a) => (
                  <tr key={a.name}>
                    <td>
                      <Zap size={14} color="#1ECB77" />
                    </td>
                    <td className="truncate">{a.name}</td>
                    <td>{`${format_live_mw(a.window_avg_mw ?? 0)} mW`}</td>
                    <td>{`${format_live_grams(grams_per_hour_from_mw(a.window_avg_mw ?? 0, gPerKwh))} gCO2/h`}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
      </div>
      <div className="relative">
        <Search size={16} className="absolute top-1/2 left-3 -translate-y-1/2 text-slate-500" />
        <input
          value={search}
          placeholder="Search apps..."
          onChange={(e) => {
            setSearch(e.target.value);
            setPageIndex(0);
          }}
          className="w-full rounded-lg bg-white/90 py-2 pr-3 pl-9 text-sm text-[#0b1437] outline-none"
        />
      </div>
      {launched !== null && (
        <div
          className="flex items-center gap-3 rounded-xl border border-brand-green bg-brand-green/25 px-4 py-3 text-sm"
          data-testid="uninstall-banner"
        >
          <RefreshCw size={16} className="animate-refresh-spin" />
          <span className="flex-1">
            Uninstaller launched for <b>{launched}</b>. Auto-refreshing list...
          </span>
          <button
            type="button"
            className="rounded-md bg-white/20 px-3 py-1"
            onClick={() => {
              void load();
              setLaunched(null);
              stopRepoll();
            }}
          >
            Refresh Now
          </button>
          <button
            type="button"
            aria-label="Close"
            onClick={() => {
              setLaunched(null);
              stopRepoll();
            }}
          >
            x
          </button>
        </div>
      )}
      <p className="text-sm text-white/80" data-testid="apps-showing">
        {rows.length === 0
          ? `Showing 0 of ${count_text(apps.length, "app")}`
          : `Showing ${String(first)}-${String(last)} of ${count_text(rows.length, "app")}`}
      </p>
      <div className="overflow-x-auto rounded-xl bg-white/95 text-[#0b1437]">
        <table className="w-full text-sm">
          <thead className="bg-slate-100 text-left text-xs">
            <tr>
              <th className="relative px-2 py-2" style={{ width: widths.name }}>
                {header("App Name", "name")}
                <span
                  onPointerDown={(e) => {
                    startResize("name", e);
                  }}
                  className="absolute top-0 right-0 h-full w-1 cursor-col-resize"
                />
              </th>
              <th className="relative px-2 py-2" style={{ width: widths.publisher }}>
                {header("Publisher")}
                <span
                  onPointerDown={(e) => {
                    startResize("publisher", e);
                  }}
                  className="absolute top-0 right-0 h-full w-1 cursor-col-resize"
                />
              </th>
              <th className="px-2 py-2">{header("Date Installed", "date")}</th>
              <th className="w-px px-2 py-2 whitespace-nowrap">{header("Size", "size")}</th>
              <th className="px-2 py-2">{header("Live Energy (mW)", "energy", true)}</th>
              <th className="px-2 py-2">{header("Live Emissions (gCO2/h)", "emissions", true)}</th>
              <th className="px-2 py-2">{header("Lifetime Energy", "lifetime_energy")}</th>
              <th className="px-2 py-2">{header("Lifetime Emissions", "lifetime_co2")}</th>
              <th className="px-2 py-2">{header("Action")}</th>
            </tr>
          </thead>
          <tbody>
            {shown.length === 0 ? (
              <tr>
                <td colSpan={9} className="px-2 py-6 text-center text-slate-500">
                  {search !== "" ? "No apps match your search" : "No installed apps found"}
                </td>
              </tr>
            ) : (
              shown.map((a, i) => {
                const live = is_live(a);
                const key = `${a.name}#${String(i)}`;
                const l = lifetime.get(a.name);
                const cell = class_names("px-2 py-1.5 whitespace-nowrap", !live && "opacity-50");
                return (
                  <tr
                    key={key}
                    data-testid="app-row"
                    onMouseEnter={() => {
                      setHovered(key);
                    }}
                    onMouseLeave={() => {
                      setHovered(null);
                    }}
                    className={class_names(
                      "border-t border-slate-200",
                      hovered === key && "bg-brand-blue/5",
                    )}
                  >
                    <td className="px-2 py-1.5 whitespace-nowrap">
                      <div className="truncate" style={{ width: widths.name }} title={a.name}>
                        {a.name}
                      </div>
                    </td>
                    <td className="px-2 py-1.5 whitespace-nowrap">
                      <div className="truncate" style={{ width: widths.publisher }}>
                        {a.publisher ? a.publisher : "Not available"}
                      </div>
                    </td>
                    <td className="px-2 py-1.5 whitespace-nowrap">
                      {install_date_label(a.install_date)}
                    </td>
                    <td className="px-2 py-1.5 whitespace-nowrap">{format_app_size(a.size_kb)}</td>
                    <td className={cell}>{format_live_mw(a.window_avg_mw)}</td>
                    <td className={cell}>
                      {live
                        ? format_live_grams(grams_per_hour_from_mw(a.window_avg_mw ?? 0, gPerKwh))
                        : "-"}
                    </td>
                    <td className="px-2 py-1.5 whitespace-nowrap">
                      {format_lifetime_energy(l?.kwh ?? 0)}
                    </td>
                    <td className="px-2 py-1.5 whitespace-nowrap">
                      {format_lifetime_co2(l?.kg ?? 0)}
                    </td>
                    <td className="px-2 py-1.5 whitespace-nowrap">
                      <ActionCell
                        app={a}
                        onUninstall={() => {
                          uninstall(a);
                        }}
                      />
                    </td>
                  </tr>
                );
              })
            )}
          </tbody>
        </table>
      </div>
      {!loading && rows.length > 0 && pages > 1 && (
        <div className="flex items-center justify-center gap-1" data-testid="apps-pager">
          <PageButton
            icon={ChevronsLeft}
            title="First page"
            disabled={page === 0}
            onClick={() => {
              setPageIndex(0);
            }}
          />
          <PageButton
            icon={ChevronLeft}
            title="Previous page"
            disabled={page === 0}
            onClick={() => {
              setPageIndex(page - 1);
            }}
          />
          {page_buttons(page, pages).map((p, i) =>
            p === "..." ? (
              <span key={`gap${String(i)}`} className="px-1">
                ...
              </span>
            ) : (
              <button
                key={p}
                type="button"
                onClick={() => {
                  setPageIndex(p - 1);
                }}
                className={class_names(
                  "size-8 rounded-md text-sm",
                  p - 1 === page ? "bg-brand-green" : "bg-white/15",
                )}
              >
                {p}
              </button>
            ),
          )}
          <PageButton
            icon={ChevronRight}
            title="Next page"
            disabled={page >= pages - 1}
            onClick={() => {
              setPageIndex(page + 1);
            }}
          />
          <PageButton
            icon={ChevronsRight}
            title="Last page"
            disabled={page >= pages - 1}
            onClick={() => {
              setPageIndex(pages - 1);
            }}
          />
        </div>
      )}
      {confirm && (
        <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 backdrop-blur-sm">
          <div
            role="dialog"
            aria-label="Confirm uninstall"
            className="w-[420px] rounded-2xl bg-white p-6 text-[#0b1437] shadow-2xl"
          >
            <h2 className="text-lg font-bold">{`Uninstall ${confirm.name}?`}</h2>
            <p className="mt-2 text-sm text-slate-600">
              This will remove the application from your computer. The app&apos;s own uninstaller
              will be launched.
            </p>
            <div className="mt-6 flex justify-end gap-2">
              <button
                type="button"
                disabled={launching}
                onClick={() => {
                  setConfirm(null);
                }}
                className="rounded-lg border px-4 py-2 text-sm"
              >
                Cancel
              </button>
              <button
                type="button"
                disabled={launching}
                onClick={() => void confirmUninstall()}
                className="rounded-lg bg-danger px-4 py-2 text-sm font-semibold text-white"
              >
                {launching ? "Launching..." : "Uninstall"}
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}

function ActionCell({ app, onUninstall }: { app: InstalledApp; onUninstall: () => void }) {
  const base = "inline-flex items-center gap-1 rounded-md px-2.5 py-1 text-xs font-medium";
  if (app.app_kind === "system_app" || app.app_kind === "runtime") {
    const system = app.app_kind === "system_app";
    return (
      <button
        type="button"
        disabled
        className={`${base} cursor-not-allowed bg-slate-200 text-slate-500`}
        title={system ? "Can't be uninstalled from Tovra" : "System runtime, managed by Windows"}
      >
        {system ? "System app" : "Runtime"}
      </button>
    );
  }
  const enabled = (app.uninstall_string ?? "") !== "";
  const tip = !enabled
    ? "No uninstaller available"
    : app.is_msix_uninstall
      ? "Opens Windows Settings to uninstall this Microsoft Store app"
      : `Uninstall ${app.name}`;
  return (
    <button
      type="button"
      disabled={!enabled}
      title={tip}
      onClick={onUninstall}
      className={`${base} bg-[#2563eb] text-white disabled:cursor-not-allowed disabled:opacity-50`}
    >
      <Trash2 size={12} /> Uninstall
    </button>
  );
}
