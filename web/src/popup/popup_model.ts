// What the popup card shows: the host's payload and the tiles' value-and-unit texts.

/** The popup's content as the host sends it with "popup-payload". */
export interface AgentPopupPayload {
  title: string;
  body: string;
  co2_g: number;
  energy_wh: number;
  annual_cost_eur: number;
  findings_count: number;
  /** "smart_alert" for an alert; anything else is a daily summary. */
  mode: string | null;
}

/** Shown until the host's first payload arrives. */
export const default_popup_payload: AgentPopupPayload = {
  title: "Tovra Agent",
  body: "Run a scan to see what your Agent found today.",
  co2_g: 0,
  energy_wh: 0,
  annual_cost_eur: 0,
  findings_count: 0,
  mode: "daily_summary",
};

function text_of(value: unknown): string {
  return typeof value === "string" ? value : "";
}

// A missing or ill-typed number becomes NaN, which the tiles show in their zero form.
function number_of(value: unknown): number {
  return typeof value === "number" ? value : Number.NaN;
}

/** Reads an event payload as a whole new content; nothing of the previous one is kept. */
export function read_popup_payload(value: unknown): AgentPopupPayload {
  const record = (typeof value === "object" && value !== null ? value : {}) as Record<
    string,
    unknown
  >;
  return {
    title: text_of(record.title),
    body: text_of(record.body),
    co2_g: number_of(record.co2_g),
    energy_wh: number_of(record.energy_wh),
    annual_cost_eur: number_of(record.annual_cost_eur),
    findings_count: number_of(record.findings_count),
    mode: typeof record.mode === "string" ? record.mode : null,
  };
}

export function is_smart_alert(payload: AgentPopupPayload): boolean {
  return payload.mode === "smart_alert";
}

/** A tile's two lines: the figure and its unit. */
export interface TileParts {
  value: string;
  unit: string;
}

function has_amount(x: number): boolean {
  return Number.isFinite(x) && x > 0;
}

export function popup_co2_parts(grams: number): TileParts {
  if (!has_amount(grams)) return { value: "0", unit: "g CO2" };
  if (grams >= 1000) return { value: (grams / 1000).toFixed(2), unit: "kg CO2" };
  if (grams >= 100) return { value: String(Math.round(grams)), unit: "g CO2" };
  if (grams >= 10) return { value: grams.toFixed(0), unit: "g CO2" };
  return { value: grams.toFixed(1), unit: "g CO2" };
}

export function popup_energy_parts(wh: number): TileParts {
  if (!has_amount(wh)) return { value: "0", unit: "Wh" };
  if (wh >= 1000) return { value: (wh / 1000).toFixed(1), unit: "kWh" };
  if (wh >= 100) return { value: String(Math.round(wh)), unit: "Wh" };
  return { value: wh.toFixed(1), unit: "Wh" };
}

export function popup_cost_parts(eur: number): TileParts {
  if (!has_amount(eur)) return { value: "€0", unit: "per year" };
  return { value: `€${eur.toFixed(2)}`, unit: "per year" };
}
