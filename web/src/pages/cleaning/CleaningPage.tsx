// The "clean" tab: scan the user's folders, review what was found and remove it.
import { Search, Trash2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { record_carbon_saving } from "../../hosted";
import { effective_kg_per_kwh } from "../../model/grid_intensity";
import { host_call, host_listen, type UnlistenFn } from "../../shell/bridge";
import { dispatch_window_event, storage_keys, window_events } from "../../shell/window_events";
import { Button } from "../../shell/widgets/Button";
import { LeafIcon } from "../../shell/widgets/LeafIcon";
import {
  build_categories,
  clean_saving,
  delete_files,
  deletion_notice,
  removes_permanently,
  scan_summary,
  without_removed,
  type CleaningCategory,
  type CleaningFile,
  type FileScanResult,
  type ScanProgress,
} from "./cleaning_model";
import { ConfirmDialog, DeletingDialog, Notice } from "./CleaningDialogs";
import { CategoryList } from "./CategoryList";
import { FileView } from "./FileView";
import { ScanChoice } from "./ScanChoice";
import { ScanProgressOverlay } from "./ScanProgressOverlay";
import { useFileViewOptions } from "./use_file_view_options";

interface NoticeState {
  text: string;
  ok: boolean;
}

export function CleaningPage() {
  const [categories, setCategories] = useState<CleaningCategory[]>([]);
  const [selected, setSelected] = useState<string[]>([]);
  const [openId, setOpenId] = useState<string | null>(null);
  const [working, setWorking] = useState<CleaningFile[]>([]);
  const [scanning, setScanning] = useState(false);
  const [hasResults, setHasResults] = useState(false);
  const [stopped, setStopped] = useState(false);
  const [progress, setProgress] = useState(0);
  const [status, setStatus] = useState("");
  const [pending, setPending] = useState<CleaningFile[]>([]);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [deleting, setDeleting] = useState<{
    current: number;
    total: number;
    permanent: boolean;
  } | null>(null);
  const [notice, setNotice] = useState<NoticeState | null>(null);
  const view = useFileViewOptions();
  const scanId = useRef(0);
  const timers = useRef<number[]>([]);

  useEffect(() => {
    const list = timers.current;
    return () => {
      scanId.current += 1; // later answers no longer touch this page's state
      for (const t of list) clearTimeout(t);
    };
  }, []);

  const later = (ms: number, fn: () => void) => {
    timers.current.push(window.setTimeout(fn, ms));
  };

  const runScan = useCallback(async (kind: "quick" | "full") => {
    const id = ++scanId.current;
    const current = () => scanId.current === id;
    setScanning(true);
    setProgress(0);
    setStatus("");
    setHasResults(false);
    setStopped(false);
    // A stop before the new answer must never offer the previous scan's files.
    setCategories([]);
    setSelected([]);
    let unlisten: UnlistenFn | null = null;
    try {
      const path = kind === "full" ? await host_call<string>("get_default_scan_path") : null;
      try {
        unlisten = await host_listen<ScanProgress>("scan-progress", ({ payload }) => {
          if (!current()) return;
          if (typeof payload.progress === "number") {
            setProgress((p) => Math.max(p, payload.progress));
          }
          if (typeof payload.message === "string" && payload.message !== "") {
            setStatus(payload.message);
          }
        });
      } catch (error) {
        console.warn("[Clean] No scan progress:", error);
      }
      const result =
        kind === "full"
          ? await host_call<FileScanResult>("scan_files", { path })
          : await host_call<FileScanResult>("quick_scan_files");
      void unlisten?.();
      unlisten = null;
      if (current()) {
        setProgress(100);
        setCategories(build_categories(result, effective_kg_per_kwh()));
        setHasResults(true);
        setScanning(false);
      }
      const summary = scan_summary(result);
      try {
        localStorage.setItem(storage_keys.lastScanData, JSON.stringify(summary));
        localStorage.setItem(storage_keys.lastScanTimestamp, new Date().toISOString());
      } catch (error) {
        console.error("[Clean] Could not store the scan summary:", error);
        if (current()) setProgress(0);
        return;
      }
      dispatch_window_event(window_events.scanCompleted, summary);
    } catch (error) {
      void unlisten?.();
      console.error("[Clean] Scan failed:", error);
      if (current()) {
        setScanning(false);
        setProgress(0);
      }
    }
  }, []);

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
      void runScan("full");
    }, 0);
    return () => {
      clearTimeout(timer);
    };
  }, [runScan]);

  const stopScan = async () => {
    try {
      await host_call("stop_scan");
    } catch (error) {
      console.error("[Clean] Stop failed:", error);
      return;
    }
    const id = scanId.current;
    setStatus("Scan stopped");
    setStopped(true);
    later(1500, () => {
      if (scanId.current !== id) return;
      setScanning(false);
      setHasResults(true);
    });
  };

  const newScan = () => {
    setHasResults(false);
    setProgress(0);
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
    const outcome = await delete_files(files, host_call, (current, total) => {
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
    setCategories((list) => without_removed(list, outcome.removed, kg_per_kwh));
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
                className="text-[#0b1437] hover:brightness-110"
                style={{ background: "#1ECB77" }}
                onClick={() => void runScan("quick")}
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
            <ScanChoice onQuick={() => void runScan("quick")} onFull={() => void runScan("full")} />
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
