// Window events and local-storage keys shared by the main window's components.
// A window event stays inside its document; local storage is shared by both windows.

export const window_events = {
  navigateTo: "tovra:navigateTo",
  carbonSaved: "tovra:carbonSaved",
  scanCompleted: "tovra:scanCompleted",
  countryChanged: "tovra:countryChanged",
  providerChanged: "tovra:providerChanged",
} as const;

export type WindowEventName = (typeof window_events)[keyof typeof window_events];

export const storage_keys = {
  rememberMe: "tovra-remember-me",
  email: "tovra-email",
  password: "tovra-password",
  onboardingCompleted: "tovra:onboarding_completed",
  onboardingData: "tovra:onboarding_data",
  monthlyCo2Target: "tovra:monthly_co2_target",
  soundEffects: "tovra:soundEffects",
  triggerFullScan: "tovra:triggerFullScan",
  cleaningTableColumnWidths: "tovra:cleaning_table_column_widths",
  dashboardSeen: "tovra:dashboard_seen",
  lastScanData: "lastScanData",
  lastScanTimestamp: "lastScanTimestamp",
  popupAgentRun: "tovra:popupAgentRun",
} as const;

export interface ScanSection {
  total_size: number;
  total_co2: number;
  folder_count: number;
}

/** The last file scan's summary: the detail of "tovra:scanCompleted" and "lastScanData". */
export interface ScanSummary {
  total_files: number;
  summary: {
    quick_wins: ScanSection;
    personal: ScanSection;
    system: ScanSection;
  };
}

export interface CarbonSavedDetail {
  co2Grams: number;
  mbFreed?: number;
  source: string;
}

/** Dispatches a window event; its listeners run before this returns. */
export function dispatch_window_event(
  name: WindowEventName,
  detail?: unknown,
  target: Window = globalThis.window,
): void {
  target.dispatchEvent(
    detail === undefined ? new CustomEvent(name) : new CustomEvent(name, { detail }),
  );
}
