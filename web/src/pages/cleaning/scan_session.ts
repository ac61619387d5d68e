// The last scan's view outlives the cleaning tab: a scan goes on in the host while another tab
// is open, and coming back shows its progress or its results instead of the start view.
import { useSyncExternalStore } from "react";
import type { CleaningCategory } from "./cleaning_model";

export interface ScanSession {
  categories: CleaningCategory[];
  scanning: boolean;
  hasResults: boolean;
  stopped: boolean;
  progress: number;
  status: string;
}

const start: ScanSession = {
  categories: [],
  scanning: false,
  hasResults: false,
  stopped: false,
  progress: 0,
  status: "",
};

let session: ScanSession = start;
let scans = 0;
const listeners = new Set<() => void>();

export function scan_session(): ScanSession {
  return session;
}

export function update_scan_session(
  change: Partial<ScanSession> | ((now: ScanSession) => Partial<ScanSession>),
): void {
  session = { ...session, ...(typeof change === "function" ? change(session) : change) };
  for (const listener of listeners) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function useScanSession(): ScanSession {
  return useSyncExternalStore(subscribe, scan_session);
}

/** Starts counting a new scan; `is_current` tells whether no later scan has started since. */
export function next_scan(): () => boolean {
  const id = ++scans;
  return () => scans === id;
}
