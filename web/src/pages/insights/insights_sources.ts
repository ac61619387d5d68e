// Where the insights page's source links lead, and the carbon-factor lines it shows.
import { grid_intensity_dataset, type EffectiveGridIntensity } from "../../model/grid_intensity";

/** The grid dataset's publisher, shown as plain text after its link. */
export const dataset_publisher_domain = "ember-energy.org";

export const methodology_sources: readonly { label: string; url: string }[] = [
  {
    label: "GHG Protocol Scope 2 (2015)",
    url: "https://ghgprotocol.org/scope-2-guidance",
  },
  {
    label: "IEA Renewable Electricity Procurement framework",
    url: "https://www.iea.org/reports/renewables-2023",
  },
  {
    label: "CE Delft Stroometiketten (NL specific)",
    url: "https://ce.nl/publicaties/?s=stroometiketten",
  },
];

export interface CarbonFactorLines {
  country: string;
  provider: string;
  effective: string;
}

/** The three lines of "Your current carbon factor", or null when no country is set. */
export function carbon_factor_lines(record: EffectiveGridIntensity): CarbonFactorLines | null {
  if (record.dataQuality === "global_default") return null;
  const name = record.countryName ?? record.country ?? "";
  const year = record.countryIntensityYear ?? grid_intensity_dataset.year;
  const country = `Country: ${name} (${Math.round(record.countryIntensityG ?? 0)} g CO2/kWh from Ember ${year})`;
  const provider =
    record.provider === null
      ? "Provider: not set"
      : `Provider: ${record.provider} (Tier ${record.tier ?? "E"}: ${record.tierLabel ?? ""})`;
  return {
    country,
    provider,
    effective: `Your effective intensity: ${Math.round(record.gPerKwh)} g CO2/kWh`,
  };
}
