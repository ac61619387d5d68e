import { beforeEach, describe, expect, it } from "vitest";
import { effective_grid_intensity } from "../../model/grid_intensity";
import { carbon_factor_lines } from "./insights_sources";

function stored(country: string, provider = ""): void {
  localStorage.setItem(
    "tovra:onboarding_data",
    JSON.stringify({ location: { country }, energy: { provider } }),
  );
}

beforeEach(() => {
  localStorage.clear();
});

describe("your current carbon factor", () => {
  it("asks for a country when none is stored", () => {
    expect(carbon_factor_lines(effective_grid_intensity())).toBeNull();
    stored("", "Vandebron");
    expect(carbon_factor_lines(effective_grid_intensity())).toBeNull();
  });

  it.each([
    [
      ["Netherlands", "Pure Energie"],
      "Country: Netherlands (254 g CO2/kWh from Ember 2025)",
      "Provider: Pure Energie (Tier A: Direct generation / strong PPAs)",
      38,
    ],
    [
      ["Poland", "PGE"],
      "Country: Poland (589 g CO2/kWh from Ember 2025)",
      "Provider: PGE (Tier F: Fossil-heavy / no claim)",
      707,
    ],
    [
      ["Netherlands", "Mystery Power"],
      "Country: Netherlands (254 g CO2/kWh from Ember 2025)",
      "Provider: Mystery Power (Tier E: Standard mixed grid)",
      254,
    ],
    [["Atlantis"], "Country: Atlantis (459 g CO2/kWh from Ember 2025)", "Provider: not set", 459],
    [["germany"], "Country: Germany (330 g CO2/kWh from Ember 2025)", "Provider: not set", 330],
  ])("%j", ([country, provider], country_line, provider_line, effective) => {
    stored(country ?? "", provider);
    expect(carbon_factor_lines(effective_grid_intensity())).toEqual({
      country: country_line,
      provider: provider_line,
      effective: `Your effective intensity: ${effective} g CO2/kWh`,
    });
  });
});
