import { describe, expect, it } from "vitest";
import { grid_intensity_dataset } from "./grid_intensity";
import {
  classify_provider,
  default_provider_tier,
  provider_classifications,
  provider_tiers,
  type ProviderTierLetter,
} from "./providers";

const entries = Object.entries(provider_classifications).flatMap(([country, providers]) =>
  Object.entries(providers).map(([name, c]) => ({ country, name, ...c })),
);

const marker = "CONFIDENCE: MEDIUM.";

describe("provider_tiers", () => {
  it.each([
    ["A", "Direct generation / strong PPAs", 0.15],
    ["B", "Bundled certificates from new build", 0.3],
    ["C", "Mixed renewables", 0.55],
    ["D", "Unbundled certificates only", 0.8],
    ["E", "Standard mixed grid", 1.0],
    ["F", "Fossil-heavy / no claim", 1.2],
  ] as const)("tier %s is %s at %d", (tier, label, multiplier) => {
    expect(provider_tiers[tier]).toMatchObject({ label, multiplier });
  });

  it("has six tiers, E by default, multipliers rising from A to F", () => {
    const letters = Object.keys(provider_tiers);
    expect(letters).toEqual(["A", "B", "C", "D", "E", "F"]);
    const multipliers = letters.map((t) => provider_tiers[t as ProviderTierLetter].multiplier);
    expect(multipliers).toEqual([...multipliers].sort((a, b) => a - b));
    expect(default_provider_tier).toBe("E");
  });
});

describe("provider_classifications", () => {
  it("classifies 201 providers with the published tier counts", () => {
    expect(entries).toHaveLength(201);
    const counts: Record<string, number> = {};
    for (const e of entries) counts[e.tier] = (counts[e.tier] ?? 0) + 1;
    expect(counts).toEqual({ A: 29, B: 18, C: 37, D: 79, E: 26, F: 12 });
  });

  it.each([
    ["Netherlands", 9],
    ["Germany", 9],
    ["France", 10],
    ["Belgium", 8],
    ["Spain", 9],
    ["Italy", 7],
    ["United Kingdom", 6],
    ["Ireland", 7],
    ["Portugal", 7],
    ["Austria", 9],
    ["Switzerland", 7],
    ["Denmark", 5],
    ["Sweden", 5],
    ["Norway", 4],
    ["Finland", 4],
    ["Poland", 5],
    ["United States", 7],
    ["Canada", 4],
    ["Australia", 5],
    ["New Zealand", 4],
    ["Japan", 4],
    ["Czech Republic", 6],
    ["Greece", 8],
    ["Hungary", 4],
    ["Romania", 9],
    ["Bulgaria", 4],
    ["Croatia", 5],
    ["Slovakia", 6],
    ["Slovenia", 6],
    ["Lithuania", 4],
    ["Latvia", 3],
    ["Estonia", 5],
    ["Cyprus", 1],
    ["Luxembourg", 4],
    ["Malta", 1],
  ])("%s lists %d providers", (country, n) => {
    expect(Object.keys(provider_classifications[country] ?? {})).toHaveLength(n);
  });

  it("keys every country by its exact dataset name, 35 in all", () => {
    const names = new Set(Object.values(grid_intensity_dataset.data).map((r) => r.country));
    const countries = Object.keys(provider_classifications);
    expect(countries).toHaveLength(35);
    for (const c of countries) expect(names).toContain(c);
  });

  it("marks exactly the 39 weaker classifications, and nothing else", () => {
    const flagged = entries.filter((e) => e.reasoning.includes(marker));
    const byTier: Record<string, number> = {};
    for (const e of flagged) byTier[e.tier] = (byTier[e.tier] ?? 0) + 1;
    expect(flagged.map((e) => e.name).sort()).toEqual(
      [
        "TotalEnergies Belgium",
        "Audax Renovables",
        "Pinergy",
        "Flogas Energy",
        "Luzboa",
        "aWATTar",
        "IWB",
        "Repower",
        "E.ON Energie CR",
        "Centropol Energy",
        "MND Energie",
        "Volton",
        "Zenith",
        "Fysiko Aerio",
        "MET Magyarorszag",
        "Magyar Telekom Energy",
        "Engie Romania",
        "Tinmar Energy",
        "Restart Energy",
        "Eurohold Energy (formerly CEZ Bulgaria)",
        "Energo-Pro Sales",
        "E.ON Croatia",
        "GEN-I Croatia",
        "PETROL Croatia",
        "VSE (Vychodoslovenska energetika)",
        "SSE (Stredoslovenska energetika)",
        "MAGNA Energia",
        "Elektro Energija",
        "Petrol Energetika",
        "E3",
        "Energija plus",
        "Enefit Lithuania",
        "Inter RAO Lietuva",
        "Enefit Latvia",
        "Tet (Latvian electricity arm)",
        "Imatra Elekter",
        "220 Energia",
        "Sudgaz",
        "Eida",
      ].sort(),
    );
    expect(byTier).toEqual({ B: 2, C: 4, D: 23, E: 10 });
    const others = entries.filter((e) => /CONFIDENCE/i.test(e.reasoning.replace(marker, "")));
    expect(others).toEqual([]);
  });

  it("gives every provider a short reasoning without a web address", () => {
    for (const e of entries) {
      expect(e.reasoning.trim()).not.toBe("");
      expect(e.reasoning).not.toMatch(/https?:|www\.|\.(com|org|net)\b/i);
      const sentences = e.reasoning.replace(marker, "").split(/[.;]\s+(?=[A-Z])/);
      expect(sentences.length).toBeLessThanOrEqual(2);
    }
  });

  it.each([
    [
      "Netherlands",
      "Pure Energie",
      "Owns six Dutch wind farms, all electricity from named projects",
    ],
    ["Austria", "Verbund", "Owns Austrian hydro fleet, almost 100% hydropower"],
    ["Netherlands", "Vandebron", "Bundled GOs from named Dutch wind farms, no own generation"],
    ["France", "EDF", "Dominated by nuclear, low intrinsic intensity; renewable tier mostly hydro"],
    ["Netherlands", "Vattenfall", "Renewable tier mostly unbundled GOs, some Dutch wind PPAs"],
    ["Romania", "Electrica Furnizare", "Standard incumbent retailer."],
    ["Poland", "PGE", "Lignite-heavy incumbent, no meaningful renewable claim on default tariff"],
  ])("%s / %s carries its published reasoning", (country, provider, reasoning) => {
    expect(provider_classifications[country]?.[provider]?.reasoning).toBe(reasoning);
  });
});

describe("classify_provider", () => {
  it.each([
    ["Netherlands", "Vattenfall", "D"],
    ["Germany", "Vattenfall", "D"],
    ["France", "Vattenfall", "D"],
    ["Sweden", "Vattenfall", "C"],
    ["Sweden", "Fortum", "C"],
    ["Finland", "Fortum", "C"],
    ["France", "Eni", "F"],
    ["Italy", "Eni", "F"],
    ["Netherlands", "pure energie", "A"],
    ["Netherlands", "  PURE ENERGIE  ", "A"],
    [" Canada ", "Hydro-Québec", "A"],
    ["Hungary", "mvm (magyar villamos művek)", "D"],
  ])("%j / %j is tier %s, classified", (country, provider, tier) => {
    const match = classify_provider(country, provider);
    expect(match.tier).toBe(tier);
    expect(match.source).toBe("classified");
    expect(match.label).toBe(provider_tiers[match.tier].label);
    expect(match.multiplier).toBe(provider_tiers[match.tier].multiplier);
  });

  it.each([
    ["NL", "Pure Energie"],
    ["netherlands", "Pure Energie"],
    ["Netherlands", "Pure"],
    ["Netherlands", ""],
    ["", "Pure Energie"],
    [null, null],
    [undefined, "PGE"],
    ["Brazil", "Anything"],
    ["constructor", "constructor"],
    ["Netherlands", "constructor"],
    ["__proto__", "toString"],
  ])("%j / %j falls back to tier E", (country, provider) => {
    expect(classify_provider(country, provider)).toEqual({
      tier: "E",
      label: "Standard mixed grid",
      multiplier: 1.0,
      reasoning: "No specific provider classification, using country average",
      source: "fallback",
    });
  });
});
