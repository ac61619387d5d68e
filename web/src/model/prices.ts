// Residential electricity prices. Only the price columns are constants; each
// record's intensity comes from the grid dataset so the two never disagree.

import { global_default_g_per_kwh, lookup_country_intensity } from "./grid_intensity";

export interface CountryPrice {
  countryCode: string;
  countryName: string;
  pricePerKwh: number;
  currency: string;
  currencySymbol: string;
  gridIntensityKgCo2PerKwh: number;
}

type PriceRow = [code: string, name: string, price: number, currency: string, symbol: string];

const price_rows: readonly PriceRow[] = [
  ["NL", "Netherlands", 0.28, "EUR", "€"],
  ["DE", "Germany", 0.4, "EUR", "€"],
  ["BE", "Belgium", 0.35, "EUR", "€"],
  ["FR", "France", 0.25, "EUR", "€"],
  ["ES", "Spain", 0.22, "EUR", "€"],
  ["IT", "Italy", 0.31, "EUR", "€"],
  ["GB", "United Kingdom", 0.3, "GBP", "£"],
  ["IE", "Ireland", 0.38, "EUR", "€"],
  ["PT", "Portugal", 0.23, "EUR", "€"],
  ["AT", "Austria", 0.32, "EUR", "€"],
  ["CH", "Switzerland", 0.27, "CHF", "CHF "],
  ["DK", "Denmark", 0.45, "DKK", "kr "],
  ["SE", "Sweden", 1.5, "SEK", "kr "],
  ["NO", "Norway", 1.2, "NOK", "kr "],
  ["FI", "Finland", 0.15, "EUR", "€"],
  ["PL", "Poland", 0.75, "PLN", "zł "],
  ["US", "United States", 0.16, "USD", "$"],
  ["CA", "Canada", 0.14, "CAD", "C$"],
  ["AU", "Australia", 0.33, "AUD", "A$"],
  ["NZ", "New Zealand", 0.3, "NZD", "NZ$"],
  ["JP", "Japan", 31, "JPY", "¥"],
];

const global_default_kg_per_kwh = global_default_g_per_kwh / 1000;

function kg_from_dataset(code: string): number {
  const found = lookup_country_intensity(code);
  return found ? found.intensity_g_co2_per_kwh / 1000 : global_default_kg_per_kwh;
}

/** The 21 records, in display order. */
export const electricity_prices: readonly CountryPrice[] = price_rows.map(
  ([countryCode, countryName, pricePerKwh, currency, currencySymbol]) => ({
    countryCode,
    countryName,
    pricePerKwh,
    currency,
    currencySymbol,
    gridIntensityKgCo2PerKwh: kg_from_dataset(countryCode),
  }),
);

export const default_price_country = "NL";

const price_by_code = new Map(electricity_prices.map((record) => [record.countryCode, record]));
const price_by_name = new Map(
  electricity_prices.map((record) => [record.countryName.toLowerCase(), record]),
);

function default_price(): CountryPrice {
  const record = price_by_code.get(default_price_country);
  if (record === undefined) throw new Error("price table lacks its default country");
  return record;
}

/** The price record for a code or name; anything else is priced as the Netherlands. */
export function country_price(country?: string | null): CountryPrice {
  if (typeof country !== "string") return default_price();
  const text = country.trim();
  if (text === "") return default_price();
  return (
    price_by_code.get(text.toUpperCase()) ??
    price_by_name.get(text.toLowerCase()) ??
    default_price()
  );
}

/** Country-average kg CO2 per kWh over the whole dataset, else the global default. */
export function country_kg_per_kwh(country?: string | null): number {
  const found = lookup_country_intensity(country);
  return found ? found.intensity_g_co2_per_kwh / 1000 : global_default_kg_per_kwh;
}

/** Money as the pages show it: symbol first, no grouping, 0 decimals for yen else 2. */
export function format_price(amount: number, record: CountryPrice): string {
  const decimals = record.currency === "JPY" ? 0 : 2;
  return `${record.currencySymbol}${amount.toFixed(decimals)}`;
}
