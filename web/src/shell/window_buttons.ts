import { current_window } from "./bridge";

// What the window buttons of the title bar and the sign-in page do. A failure goes to the
// console only; the window stays as it was.
export function report_window_failure(what: string): (error: unknown) => void {
  return (error: unknown) => {
    console.error(`${what} failed:`, error);
  };
}

export function minimize_window(): void {
  current_window.minimize().catch(report_window_failure("Minimize"));
}

export function close_window(): void {
  current_window.close().catch(report_window_failure("Close"));
}
