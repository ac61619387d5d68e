import { describe, expect, it } from "vitest";
import { grid_intensity_dataset } from "./grid_intensity";
import { country_kg_per_kwh, country_price, electricity_prices, format_price } from "./prices";

describe("electricity_prices", () => {
  it("lists the 21 published records in order", () => {
    expect(
      electricity_prices.map((r) => [r.countryCode, r.pricePerKwh, r.currency, r.currencySymbol]),
    ).toEqual([
      ["NL", 0.28, "EUR", "€"],
      ["DE", 0.4, "EUR", "€"],
      ["BE", 0.35, "EUR", "€"],
      ["FR", 0.25, "EUR", "€"],
      ["ES", 0.22, "EUR", "€"],
      ["IT", 0.31, "EUR", "€"],
      ["GB", 0.3, "GBP", "£"],
      ["IE", 0.38, "EUR", "€"],
      ["PT", 0.23, "EUR", "€"],
      ["AT", 0.32, "EUR", "€"],
      ["CH", 0.27, "CHF", "CHF "],
      ["DK", 0.45, "DKK", "kr "],
      ["SE", 1.5, "SEK", "kr "],
      ["NO", 1.2, "NOK", "kr "],
      ["FI", 0.15, "EUR", "€"],
      ["PL", 0.75, "PLN", "zł "],
      ["US", 0.16, "USD", "$"],
      ["CA", 0.14, "CAD", "C$"],
      ["AU", 0.33, "AUD", "A$"],
      ["NZ", 0.3, "NZD", "NZ$"],
      ["JP", 31, "JPY", "¥"],
    ]);
  });

  it("takes each name and intensity from the grid dataset", () => {
    for (const r of electricity_prices) {
      const country = grid_intensity_dataset.data[r.countryCode];
      expect(country?.country).toBe(r.countryName);
      expect(r.gridIntensityKgCo2PerKwh).toBeCloseTo(
        (country?.intensity_g_co2_per_kwh ?? 0) / 1000,
        12,
      );
    }
    expect(Object.keys(electricity_prices[0] ?? {})).toEqual([
      "countryCode",
      "countryName",
      "pricePerKwh",
      "currency",
      "currencySymbol",
      "gridIntensityKgCo2PerKwh",
    ]);
  });
});

describe("country_price", () => {
  it.each([
    ["nl", "NL"],
    ["  NL  ", "NL"],
    ["netherlands", "NL"],
    ["NETHERLANDS", "NL"],
    ["Greece", "NL"],
    ["", "NL"],
    [null, "NL"],
    [undefined, "NL"],
    ["constructor", "NL"],
    ["jp", "JP"],
    ["united kingdom", "GB"],
    [" Switzerland ", "CH"],
  ])("%j gives the %s record", (input, code) => {
    expect(country_price(input).countryCode).toBe(code);
  });

  it("prices Greece as the Netherlands, intensity included", () => {
    expect(country_price("Greece").gridIntensityKgCo2PerKwh).toBeCloseTo(0.254, 12);
  });
});

describe("country_kg_per_kwh", () => {
  it.each([
    ["Greece", 0.315],
    ["GR", 0.315],
    ["Netherlands", 0.254],
    ["za", 0.699],
    ["Atlantis", 0.459],
    ["", 0.459],
    [null, 0.459],
  ])("%j gives %d", (input, kg) => {
    expect(country_kg_per_kwh(input)).toBeCloseTo(kg, 12);
  });
});

describe("format_price", () => {
  it.each([
    [1.5, "NL", "€1.50"],
    [0.45, "DK", "kr 0.45"],
    [31, "JP", "¥31"],
    [1234.5, "NL", "€1234.50"],
    [0.004, "JP", "¥0"],
    [0.126, "CH", "CHF 0.13"],
    [2, "PL", "zł 2.00"],
    [0.5, "NZ", "NZ$0.50"],
  ])("%d in %s is %j", (amount, code, text) => {
    expect(format_price(amount, country_price(code))).toBe(text);
  });
});
