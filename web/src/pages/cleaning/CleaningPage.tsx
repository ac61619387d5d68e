// The "clean" tab: scan the user's folders, review what was found and remove it.
import { Search, Trash2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { record_carbon_saving } from "../../hosted";
import { effective_kg_per_kwh } from "../../model/grid_intensity";
import { host_listen, type UnlistenFn } from "../../shell/bridge";
import { dispatch_window_event, storage_keys, window_events } from "../../shell/window_events";
import { Button } from "../../shell/widgets/Button";
import { LeafIcon } from "../../shell/widgets/LeafIcon";
import {
  build_categories,
  clean_saving,
  delete_files,
  deletion_notice,
  priced,
  removes_permanently,
  scan_summary,
  with_binned,
  without_removed,
  type CleaningCategory,
  type CleaningFile,
  type ScanProgress,
} from "./cleaning_model";
import { ConfirmDialog, DeletingDialog, Notice } from "./CleaningDialogs";
import { CategoryList } from "./CategoryList";
import { FileView } from "./FileView";
import { ScanChoice } from "./ScanChoice";
import { ScanProgressOverlay } from "./ScanProgressOverlay";
import { next_scan, scan_session, update_scan_session, useScanSession } from "./scan_session";
import { useFileViewOptions } from "./use_file_view_options";
import { host } from "../../shell/host_commands";

interface NoticeState {
  text: string;
  ok: boolean;
}

// The scan's answer and progress reach the kept view even when the tab has been left.
async function run_scan(kind: "quick" | "full"): Promise<void> {
  const current = next_scan();
  // A stop before the new answer must never offer the previous scan's files.
  update_scan_session({
    scanning: true,
    progress: 0,
    status: "",
    hasResults: false,
    stopped: false,
    categories: [],
  });
  let unlisten: UnlistenFn | null = null;
  try {
    const path = kind === "full" ? await host.get_default_scan_path() : null;
    try {
      unlisten = await host_listen<ScanProgress>("scan-progress", ({ payload }) => {
        if (!current()) return;
        update_scan_session((now) => ({
          ...(typeof payload.progress === "number" && {
            progress: Math.max(now.progress, payload.progress),
          }),
          ...(typeof payload.message === "string" &&
            payload.message !== "" && { status: payload.message }),
        }));
      });
    } catch (error) {
      console.warn("[Clean] No scan progress:", error);
    }
    const result =
      kind === "full" ? await host.scan_files({ path: path ?? "" }) : await host.quick_scan_files();
    void unlisten?.();
    unlisten = null;
    const built = build_categories(result, effective_kg_per_kwh());
    if (current()) {
      update_scan_session({
        progress: 100,
        categories: built,
        hasResults: true,
        scanning: false,
      });
    }
    const summary = scan_summary(built);
    try {
      localStorage.setItem(storage_keys.lastScanData, JSON.stringify(summary));
      localStorage.setItem(storage_keys.lastScanTimestamp, new Date().toISOString());
    } catch (error) {
      console.error("[Clean] Could not store the scan summary:", error);
      if (current()) update_scan_session({ progress: 0 });
      return;
    }
    dispatch_window_event(window_events.scanCompleted, summary);
  } catch (error) {
    void unlisten?.();
    console.error("[Clean] Scan failed:", error);
    if (current()) update_scan_session({ scanning: false, progress: 0 });
  }
}

type Update<T> = T | ((now: T) => T);

function updated<T>(change: Update<T>, now: T): T {
  return typeof change === "function" ? (change as (now: T) => T)(now) : change;
}

export function CleaningPage() {
  const session = useScanSession();
  const { categories, scanning, hasResults, stopped, progress, status } = session;
  const setCategories = (change: Update<CleaningCategory[]>) => {
    update_scan_session((now) => ({ categories: updated(change, now.categories) }));
  };
  const [selected, setSelected] = useState<string[]>([]);
  const [openId, setOpenId] = useState<string | null>(null);
  const [working, setWorking] = useState<CleaningFile[]>([]);
  const [pending, setPending] = useState<CleaningFile[]>([]);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [deleting, setDeleting] = useState<{
    current: number;
    total: number;
    permanent: boolean;
  } | null>(null);
  const [notice, setNotice] = useState<NoticeState | null>(null);
  const view = useFileViewOptions();
  const timers = useRef<number[]>([]);

  useEffect(() => {
    // Results kept from an earlier visit are priced at today's intensity, as the dashboard is.
    const kg_per_kwh = effective_kg_per_kwh();
    update_scan_session((now) => {
      const repriced = priced(now.categories, kg_per_kwh);
      return repriced.every((c, i) => c === now.categories[i]) ? {} : { categories: repriced };
    });
    const list = timers.current;
    return () => {
      for (const t of list) clearTimeout(t);
    };
  }, []);

  const later = (ms: number, fn: () => void) => {
    timers.current.push(window.setTimeout(fn, ms));
  };

  // A full scan asked for by the dashboard starts from a timer: an effect that runs twice
  // (a remount) neither starts it twice nor drops it with the first run's cleanup.
  useEffect(() => {
    const timer = window.setTimeout(() => {
      try {
        if (localStorage.getItem(storage_keys.triggerFullScan) !== "true") return;
        localStorage.removeItem(storage_keys.triggerFullScan);
      } catch (error) {
        console.warn("[Clean] Could not read the full-scan request:", error);
        return;
      }
      void run_scan("full");
    }, 0);
    return () => {
      clearTimeout(timer);
    };
  }, []);

  const runScan = (kind: "quick" | "full") => {
    setSelected([]);
    void run_scan(kind);
  };

  const stopScan = async () => {
    try {
      await host.stop_scan();
    } catch (error) {
      console.error("[Clean] Stop failed:", error);
      return;
    }
    const still = scan_session();
    update_scan_session({ status: "Scan stopped", stopped: true });
    later(1500, () => {
      // Only while the stopped scan is still the one shown.
      if (scan_session().categories !== still.categories || !scan_session().scanning) return;
      update_scan_session({ scanning: false, hasResults: true });
    });
  };

  const newScan = () => {
    update_scan_session({ hasResults: false, progress: 0 });
    setSelected([]);
  };

  const cleanSelectedCategories = () => {
    const gathered: CleaningFile[] = [];
    for (const c of categories) {
      if (!selected.includes(c.id)) continue;
      const files = c.files.filter((f) => f.path !== "");
      if (files.length === 0) console.warn("[Clean] No file paths in", c.category);
      gathered.push(...files);
    }
    if (gathered.length === 0) return;
    setPending(gathered);
    setSelected([]);
    setConfirmOpen(true);
  };

  const cleanSelectedFiles = () => {
    const files = working.filter((f) => f.selected);
    if (files.length === 0) return;
    setPending(files);
    setConfirmOpen(true);
  };

  const confirmDeletion = async () => {
    setConfirmOpen(false);
    const files = pending;
    const permanent = removes_permanently(files);
    setDeleting({ current: 0, total: files.length, permanent });
    const outcome = await delete_files(files, host, (current, total) => {
      setDeleting({ current, total, permanent });
    });
    if (outcome.failures.length > 0) console.warn("[Clean] Not removed:", outcome.failures);
    if (outcome.error !== null) console.error("[Clean] Removal stopped:", outcome.error);
    const kg_per_kwh = effective_kg_per_kwh();
    const saving = clean_saving(outcome.removed, kg_per_kwh);
    if (saving) {
      try {
        await record_carbon_saving(saving);
      } catch (error) {
        console.warn("[Clean] Saving not recorded:", error);
      }
    }
    const gone = new Set(outcome.removed.map((f) => f.path));
    setWorking((list) => list.filter((f) => !gone.has(f.path)));
    const left = without_removed(scan_session().categories, outcome.removed, kg_per_kwh);
    const now = outcome.permanent ? left : with_binned(left, outcome.removed, kg_per_kwh);
    setCategories(now);
    // The dashboard's last-scan cards follow what is left to clean.
    try {
      localStorage.setItem(storage_keys.lastScanData, JSON.stringify(scan_summary(now)));
    } catch (error) {
      console.error("[Clean] Could not store the scan summary:", error);
    }
    setPending([]);
    setDeleting(null);
    const text = deletion_notice(outcome.removed.length, outcome.failed.length);
    setNotice({
      text: outcome.error === null ? text : `${text}: ${outcome.error}`,
      ok: outcome.failed.length === 0,
    });
    later(2000, () => {
      setNotice(null);
    });
  };

  const open = categories.find((c) => c.id === openId) ?? null;
  const permanentHint = pending;

  let body;
  if (open) {
    body = (
      <FileView
        category={open}
        files={working}
        setFiles={setWorking}
        options={view}
        onBack={() => {
          setOpenId(null);
          setWorking([]);
          view.setPage(1);
        }}
        onClean={cleanSelectedFiles}
      />
    );
  } else {
    body = (
      <div className="p-8 text-white">
        <div className="mb-6 flex items-start justify-between gap-4">
          <div>
            <h1 className="flex items-center gap-2 text-2xl font-semibold">
              <LeafIcon size={20} />
              Cleaning Files
            </h1>
            <p className="mt-1 text-white/80">
              Select items to clean and reduce your carbon emissions
            </p>
          </div>
          {hasResults && !scanning && (
            <div className="flex gap-2">
              <Button size="lg" variant="outline" className="text-[#0b1437]" onClick={newScan}>
                <Search /> New Scan
              </Button>
              <Button
                size="lg"
                className="bg-brand-green text-navy hover:bg-brand-green hover:brightness-110"
                onClick={() => {
                  runScan("quick");
                }}
              >
                <Trash2 /> Quick Scan
              </Button>
            </div>
          )}
        </div>
        {scanning ? null : hasResults ? (
          <CategoryList
            categories={categories}
            selected={selected}
            setSelected={setSelected}
            stopped={stopped}
            onClean={cleanSelectedCategories}
            onView={(c) => {
              setOpenId(c.id);
              setWorking(c.files.map((f) => ({ ...f })));
              view.setPage(1);
              // A search names files of the category it was typed in, not of the next one.
              view.setSearch("");
            }}
          />
        ) : (
          <div>
            <h2 className="text-xl font-semibold">Start Scanning for Digital Carbon Emissions</h2>
            <p className="mt-1 mb-6 text-white/80">
              Choose a scan type to identify cleanable files
            </p>
            <ScanChoice
              onQuick={() => {
                runScan("quick");
              }}
              onFull={() => {
                runScan("full");
              }}
            />
          </div>
        )}
      </div>
    );
  }

  return (
    <div data-testid="cleaning-page" className="min-h-full">
      {body}
      {scanning && (
        <ScanProgressOverlay progress={progress} status={status} onStop={() => void stopScan()} />
      )}
      {confirmOpen && (
        <ConfirmDialog
          files={permanentHint}
          onCancel={() => {
            setConfirmOpen(false);
            setPending([]);
          }}
          onConfirm={() => void confirmDeletion()}
        />
      )}
      {deleting && (
        <DeletingDialog
          current={deleting.current}
          total={deleting.total}
          permanent={deleting.permanent}
        />
      )}
      {notice && <Notice text={notice.text} ok={notice.ok} />}
    </div>
  );
}
