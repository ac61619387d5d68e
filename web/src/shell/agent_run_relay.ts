// A run started from the popup is shown on the main window's agent page: the popup tells how
// its run goes through local storage, which both windows share, and the page follows it.
import { storage_keys } from "./window_events";

export type PopupRun =
  | { status: "running"; started_at: string }
  | { status: "done"; started_at: string; result: unknown }
  | { status: "failed"; started_at: string; error: string };

/** A failure's text: the rejection's text, else its message, else "Unknown error". */
export function run_error_text(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error && reason.message !== "") return reason.message;
  if (reason !== null && typeof reason === "object") {
    const message = (reason as { message?: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  return "Unknown error";
}

export function announce_popup_run(run: PopupRun): void {
  try {
    localStorage.setItem(storage_keys.popupAgentRun, JSON.stringify(run));
  } catch (error) {
    console.warn("[Popup] could not tell the main window about the run:", error);
  }
}

/** The stored run, or null when there is none or it does not read as one. */
export function read_popup_run(text: string | null): PopupRun | null {
  if (text === null) return null;
  try {
    const run = JSON.parse(text) as Partial<Record<string, unknown>> | null;
    if (run === null || typeof run !== "object" || typeof run.started_at !== "string") return null;
    const started_at = run.started_at;
    if (run.status === "running") return { status: "running", started_at };
    if (run.status === "done") return { status: "done", started_at, result: run.result };
    if (run.status === "failed" && typeof run.error === "string") {
      return { status: "failed", started_at, error: run.error };
    }
    return null;
  } catch {
    return null;
  }
}

export function stored_popup_run(): PopupRun | null {
  try {
    return read_popup_run(localStorage.getItem(storage_keys.popupAgentRun));
  } catch {
    return null;
  }
}

/** Forgets the run once the agent page has shown its outcome. */
export function clear_popup_run(): void {
  try {
    localStorage.removeItem(storage_keys.popupAgentRun);
  } catch {
    // Nothing to forget it with: a later visit shows the same outcome once more.
  }
}
