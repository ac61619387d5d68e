// Provider tiers and the classification of electricity providers per country.
// A provider is classified per country: the same company can sit in different
// tiers in different markets.

export type ProviderTierLetter = "A" | "B" | "C" | "D" | "E" | "F";

export interface ProviderTier {
  label: string;
  multiplier: number;
  description: string;
}

export const provider_tiers: Readonly<Record<ProviderTierLetter, ProviderTier>> = {
  A: {
    label: "Direct generation / strong PPAs",
    multiplier: 0.15,
    description: "Owns renewable assets or signs long-term contracts that finance new build",
  },
  B: {
    label: "Bundled certificates from new build",
    multiplier: 0.3,
    description: "Renewable certificates tied to specific recent projects",
  },
  C: {
    label: "Mixed renewables",
    multiplier: 0.55,
    description: "Some genuine renewables, some general-market certificates",
  },
  D: {
    label: "Unbundled certificates only",
    multiplier: 0.8,
    description: "Renewable claim from cheap general certificates, weak additionality",
  },
  E: {
    label: "Standard mixed grid",
    multiplier: 1.0,
    description: "Country grid average, no specific renewable claim",
  },
  F: {
    label: "Fossil-heavy / no claim",
    multiplier: 1.2,
    description: "Residual grid mix after renewable claims removed",
  },
};

export const default_provider_tier: ProviderTierLetter = "E";

export interface ProviderClassification {
  tier: ProviderTierLetter;
  reasoning: string;
}

const medium = " CONFIDENCE: MEDIUM.";

/** Country name (exactly as in the grid dataset) to provider name to its tier. */
export const provider_classifications: Readonly<
  Record<string, Readonly<Record<string, ProviderClassification>>>
> = {
  Netherlands: {
    "Pure Energie": {
      tier: "A",
      reasoning: "Owns six Dutch wind farms, all electricity from named projects",
    },
    "om nieuwe energie": {
      tier: "A",
      reasoning:
        "Cooperative supplier selling power from member-owned Dutch wind and solar projects under direct contracts.",
    },
    Vandebron: {
      tier: "B",
      reasoning: "Bundled GOs from named Dutch wind farms, no own generation",
    },
    "Greenchoice (Wind van Hier)": {
      tier: "B",
      reasoning:
        "Tariff backed by guarantees of origin bundled with named recent Dutch wind projects.",
    },
    "Greenchoice (standaard)": {
      tier: "C",
      reasoning:
        "Standard tariff mixes some own and contracted renewables with general-market guarantees of origin.",
    },
    Eneco: {
      tier: "C",
      reasoning:
        "Mixed portfolio: own wind assets and PPAs alongside general-market certificates and gas generation.",
    },
    Vattenfall: {
      tier: "D",
      reasoning: "Renewable tier mostly unbundled GOs, some Dutch wind PPAs",
    },
    Essent: {
      tier: "D",
      reasoning:
        "Green claim rests mainly on unbundled guarantees of origin bought on the general market.",
    },
    "Budget Energie": {
      tier: "D",
      reasoning: "Low-cost supplier whose renewable claim comes from cheap unbundled certificates.",
    },
  },
  Germany: {
    Naturstrom: {
      tier: "A",
      reasoning:
        "Invests in new renewable plants and sources from named hydro and wind generators under long-term contracts.",
    },
    "Greenpeace Energy": {
      tier: "A",
      reasoning:
        "Cooperative that builds its own wind and solar capacity and buys directly from named renewable plants.",
    },
    LichtBlick: {
      tier: "A",
      reasoning:
        "Sources renewable power directly from named plants and finances new build through long-term contracts.",
    },
    "EWS Schoenau": {
      tier: "A",
      reasoning:
        "Cooperative supplier funding new renewable build and buying directly from named plants.",
    },
    Polarstern: {
      tier: "A",
      reasoning:
        "Buys directly from named hydro plants and ties tariffs to financing new renewable projects.",
    },
    "E.ON": {
      tier: "D",
      reasoning:
        "Green tariffs rely mostly on unbundled guarantees of origin; supply mix otherwise follows the market.",
    },
    RWE: {
      tier: "D",
      reasoning: "Large fossil fleet; retail green claims mostly backed by unbundled certificates.",
    },
    EnBW: {
      tier: "D",
      reasoning:
        "Renewable claim largely from unbundled guarantees of origin despite some own renewable assets.",
    },
    Vattenfall: {
      tier: "D",
      reasoning: "German green tariffs rely mainly on unbundled guarantees of origin.",
    },
  },
  France: {
    Enercoop: {
      tier: "A",
      reasoning:
        "Cooperative buying directly from independent renewable producers and financing new local projects.",
    },
    Ilek: {
      tier: "A",
      reasoning:
        "Buys directly from named French hydro, wind and solar producers under direct contracts.",
    },
    "Planete Oui": {
      tier: "B",
      reasoning:
        "Certificates bundled with supply from identified recent French renewable projects.",
    },
    "Plum Energie": {
      tier: "B",
      reasoning: "Guarantees of origin tied to specific recent French renewable producers.",
    },
    EDF: {
      tier: "C",
      reasoning: "Dominated by nuclear, low intrinsic intensity; renewable tier mostly hydro",
    },
    "Mint Energie": {
      tier: "C",
      reasoning:
        "Mix of certificates from identified French plants and general-market guarantees of origin.",
    },
    Engie: {
      tier: "D",
      reasoning: "Green offers mostly backed by unbundled guarantees of origin.",
    },
    TotalEnergies: {
      tier: "D",
      reasoning: "Retail renewable claim relies mainly on unbundled certificates.",
    },
    Vattenfall: {
      tier: "D",
      reasoning: "French offers rely on unbundled guarantees of origin with weak additionality.",
    },
    Eni: {
      tier: "F",
      reasoning: "Gas-oriented supplier with no meaningful renewable claim on its default offer.",
    },
  },
  Belgium: {
    Bolt: {
      tier: "A",
      reasoning: "Sells power bought directly from named local renewable producers.",
    },
    Cociter: {
      tier: "A",
      reasoning: "Cooperative supplier delivering power from its members' own renewable plants.",
    },
    "Engie Electrabel": {
      tier: "C",
      reasoning:
        "Own wind and hydro assets alongside nuclear and gas; green tariffs partly general-market certificates.",
    },
    "Eneco Belgium": {
      tier: "C",
      reasoning: "Some own Belgian wind capacity, topped up with general-market certificates.",
    },
    Luminus: {
      tier: "D",
      reasoning: "Renewable claim mostly from unbundled guarantees of origin.",
    },
    Mega: { tier: "D", reasoning: "Green claim based on cheap unbundled certificates." },
    "Octa+": { tier: "D", reasoning: "Renewable offers backed mainly by unbundled certificates." },
    "TotalEnergies Belgium": {
      tier: "D",
      reasoning:
        "Green tariff appears to rely on unbundled certificates; limited disclosure." + medium,
    },
  },
  Spain: {
    Holaluz: {
      tier: "A",
      reasoning:
        "Buys renewable power under direct contracts and develops rooftop solar for its customers.",
    },
    "Som Energia": {
      tier: "A",
      reasoning:
        "Cooperative that owns renewable plants and signs direct contracts with producers.",
    },
    GoiEner: {
      tier: "A",
      reasoning: "Cooperative sourcing from its own and members' renewable projects.",
    },
    "Factor Energia": {
      tier: "B",
      reasoning: "Certificates tied to identified recent Spanish renewable plants.",
    },
    Iberdrola: {
      tier: "C",
      reasoning:
        "Large own wind and hydro fleet alongside gas and nuclear; retail claim partly general certificates.",
    },
    "Audax Renovables": {
      tier: "C",
      reasoning:
        "Owns some renewable generation but supply also relies on market certificates." + medium,
    },
    Endesa: {
      tier: "D",
      reasoning: "Renewable claim for retail customers mostly unbundled guarantees of origin.",
    },
    Naturgy: {
      tier: "D",
      reasoning: "Gas-heavy group; green tariffs backed mainly by unbundled certificates.",
    },
    Repsol: {
      tier: "F",
      reasoning:
        "Oil and gas company with a fossil-heavy supply mix and no meaningful renewable claim on default tariff.",
    },
  },
  Italy: {
    Enel: {
      tier: "C",
      reasoning:
        "Large own renewable fleet mixed with fossil generation and general-market certificates.",
    },
    Iren: {
      tier: "C",
      reasoning: "Own hydro assets alongside gas generation and general certificates.",
    },
    Sorgenia: {
      tier: "C",
      reasoning: "Mix of own renewable investments and general-market guarantees of origin.",
    },
    A2A: {
      tier: "D",
      reasoning: "Green claim mostly unbundled guarantees of origin on a fossil-heavy mix.",
    },
    Edison: {
      tier: "D",
      reasoning: "Gas-focused generator; renewable tariffs backed by unbundled certificates.",
    },
    Hera: { tier: "D", reasoning: "Renewable claim rests on unbundled guarantees of origin." },
    Eni: {
      tier: "F",
      reasoning: "Gas-oriented supplier with no meaningful renewable claim on its default tariff.",
    },
  },
  "United Kingdom": {
    "Octopus Energy": {
      tier: "B",
      reasoning:
        "Certificates largely bundled with power from named generators, including its own recent projects.",
    },
    "EDF Energy UK": {
      tier: "C",
      reasoning: "Nuclear-heavy mix with some own renewables; green tariffs partly REGO-backed.",
    },
    ScottishPower: {
      tier: "C",
      reasoning:
        "Owns substantial wind capacity, but retail claims also use general-market certificates.",
    },
    "British Gas": {
      tier: "D",
      reasoning: "Renewable claim mostly from unbundled REGO certificates.",
    },
    "E.ON Next": {
      tier: "D",
      reasoning: "Green tariffs largely backed by unbundled certificates, weak additionality.",
    },
    "OVO Energy": {
      tier: "D",
      reasoning: "Renewable claim based mainly on unbundled certificates.",
    },
  },
  Ireland: {
    "SSE Airtricity": {
      tier: "B",
      reasoning: "Green supply tied to identified wind farms in its group portfolio.",
    },
    Energia: {
      tier: "C",
      reasoning: "Owns wind capacity alongside gas plants; claim partly general certificates.",
    },
    ESB: {
      tier: "D",
      reasoning: "Incumbent with mixed fossil fleet; retail renewable claim mostly certificates.",
    },
    "Bord Gais": {
      tier: "D",
      reasoning: "Gas-based supplier whose renewable claim relies on unbundled certificates.",
    },
    "Panda Power": {
      tier: "D",
      reasoning: "Renewable claim rests on purchased unbundled certificates.",
    },
    Pinergy: {
      tier: "D",
      reasoning: "Green claim appears based on unbundled certificates; sparse disclosure." + medium,
    },
    "Flogas Energy": {
      tier: "D",
      reasoning: "Renewable offers seem backed by general certificates; limited data." + medium,
    },
  },
  Portugal: {
    Coopernico: {
      tier: "A",
      reasoning: "Cooperative supplying power from member-financed renewable projects.",
    },
    EDP: {
      tier: "C",
      reasoning:
        "Large own hydro and wind fleet mixed with fossil generation and general certificates.",
    },
    "Iberdrola Portugal": {
      tier: "C",
      reasoning: "Group renewables mixed with general-market certificates.",
    },
    "Endesa Portugal": {
      tier: "D",
      reasoning: "Renewable claim mostly unbundled guarantees of origin.",
    },
    GoldEnergy: { tier: "D", reasoning: "Green claim based on unbundled certificates." },
    Luzboa: {
      tier: "D",
      reasoning: "Appears to rely on unbundled certificates; little public disclosure." + medium,
    },
    Galp: {
      tier: "F",
      reasoning: "Oil and gas group with no meaningful renewable claim on its default tariff.",
    },
  },
  Austria: {
    Verbund: { tier: "A", reasoning: "Owns Austrian hydro fleet, almost 100% hydropower" },
    Kelag: { tier: "A", reasoning: "Supplies from its own Carinthian hydro and wind plants." },
    "oekostrom AG": {
      tier: "A",
      reasoning: "Builds its own wind and solar plants and buys directly from named producers.",
    },
    "AAE Naturstrom": {
      tier: "A",
      reasoning: "Supplies from its own small hydro, wind and solar plants.",
    },
    "Salzburg AG": {
      tier: "B",
      reasoning: "Certificates bundled with supply from identified regional hydro plants.",
    },
    aWATTar: {
      tier: "C",
      reasoning:
        "Dynamic tariff on the market mix with partly bundled renewable certificates." + medium,
    },
    "Wien Energie": {
      tier: "D",
      reasoning: "Gas-heavy own generation; green claim largely unbundled certificates.",
    },
    EVN: {
      tier: "D",
      reasoning: "Renewable claim relies mostly on unbundled guarantees of origin.",
    },
    "Energie Steiermark": {
      tier: "D",
      reasoning: "Green tariffs backed mainly by general-market certificates.",
    },
  },
  Switzerland: {
    "Romande Energie": {
      tier: "A",
      reasoning: "Supplies largely from its own hydro and solar plants.",
    },
    ewz: {
      tier: "A",
      reasoning: "Municipal utility supplying from its own hydro and renewable plants.",
    },
    IWB: {
      tier: "B",
      reasoning:
        "Certificates appear tied to identified regional hydro and solar projects." + medium,
    },
    Repower: {
      tier: "B",
      reasoning: "Bundled certificates from named own hydro plants; disclosure partial." + medium,
    },
    BKW: { tier: "C", reasoning: "Mix of own hydro with general-market certificates." },
    Axpo: {
      tier: "C",
      reasoning: "Hydro and nuclear mix with partly general-market certificates.",
    },
    CKW: { tier: "C", reasoning: "Own hydro combined with general-market certificates." },
  },
  Denmark: {
    Orsted: {
      tier: "A",
      reasoning: "Owns large offshore wind capacity and supplies from its own generation.",
    },
    Vindstod: { tier: "A", reasoning: "Supplies from its own Danish wind turbines." },
    EWII: { tier: "D", reasoning: "Renewable claim mostly unbundled guarantees of origin." },
    Norlys: { tier: "D", reasoning: "Green tariffs largely backed by unbundled certificates." },
    OK: { tier: "D", reasoning: "Renewable claim based on general-market certificates." },
  },
  Sweden: {
    GodEl: {
      tier: "A",
      reasoning: "Buys directly from named renewable producers and finances new build.",
    },
    Bixia: { tier: "B", reasoning: "Certificates tied to identified local renewable producers." },
    Fortum: {
      tier: "C",
      reasoning: "Own hydro and nuclear with some general-market certificates.",
    },
    Vattenfall: {
      tier: "C",
      reasoning:
        "Own hydro, nuclear and wind in Sweden; retail claims partly general certificates.",
    },
    "E.ON Sweden": {
      tier: "D",
      reasoning: "Renewable claim rests mostly on unbundled guarantees of origin.",
    },
  },
  Norway: {
    Fjordkraft: {
      tier: "B",
      reasoning: "Certificates bundled with identified Nordic renewable producers.",
    },
    Tibber: {
      tier: "B",
      reasoning: "Sells certificates tied to specific Nordic renewable plants.",
    },
    "Fortum Norway": {
      tier: "C",
      reasoning: "Hydro-based group supply with partly general certificates.",
    },
    Hafslund: { tier: "C", reasoning: "Own hydro mixed with general-market certificates." },
  },
  Finland: {
    Helen: {
      tier: "C",
      reasoning: "Mix of own renewables, nuclear shares and general certificates.",
    },
    Fortum: {
      tier: "C",
      reasoning: "Own hydro and nuclear with some general-market certificates.",
    },
    "Vattenfall Finland": {
      tier: "D",
      reasoning: "Renewable claim largely unbundled guarantees of origin.",
    },
    "Lumme Energia": { tier: "D", reasoning: "Green claim based on general-market certificates." },
  },
  Poland: {
    Energa: {
      tier: "D",
      reasoning:
        "Some renewables but green claim mostly unbundled certificates on a coal-heavy grid.",
    },
    "innogy Polska": { tier: "D", reasoning: "Renewable offers backed by unbundled certificates." },
    PGE: {
      tier: "F",
      reasoning: "Lignite-heavy incumbent, no meaningful renewable claim on default tariff",
    },
    Tauron: {
      tier: "F",
      reasoning: "Coal-heavy incumbent with no meaningful renewable claim on default tariff.",
    },
    Enea: {
      tier: "F",
      reasoning: "Coal-based generation, no meaningful renewable claim on default tariff.",
    },
  },
  "United States": {
    "NextEra Energy": {
      tier: "A",
      reasoning: "Owns one of the largest wind and solar fleets and builds new capacity.",
    },
    Exelon: {
      tier: "C",
      reasoning: "Nuclear-heavy mix with some renewables and general-market certificates.",
    },
    "Pacific Gas & Electric": {
      tier: "C",
      reasoning: "Mix of contracted renewables, hydro and nuclear with general certificates.",
    },
    "Duke Energy": {
      tier: "D",
      reasoning: "Fossil-heavy fleet; renewable options rely mostly on unbundled certificates.",
    },
    "Dominion Energy": {
      tier: "D",
      reasoning: "Green tariffs backed mainly by unbundled renewable energy certificates.",
    },
    AES: { tier: "D", reasoning: "Retail renewable claims mostly from unbundled certificates." },
    "Southern Company": {
      tier: "F",
      reasoning:
        "Gas and coal heavy generation with no meaningful renewable claim on default tariff.",
    },
  },
  Canada: {
    "Hydro-Québec": { tier: "A", reasoning: "Owns an almost entirely hydro generation fleet." },
    "BC Hydro": { tier: "A", reasoning: "Owns a hydro-dominated generation fleet." },
    "Ontario Power Generation": {
      tier: "B",
      reasoning: "Nuclear and hydro supply tied to specific plants of its own fleet.",
    },
    Enmax: {
      tier: "F",
      reasoning: "Gas-fired supply in a fossil-heavy province with no meaningful renewable claim.",
    },
  },
  Australia: {
    Powershop: {
      tier: "B",
      reasoning: "Certificates tied to identified recent Australian renewable projects.",
    },
    "Red Energy": {
      tier: "C",
      reasoning: "Backed by group hydro with general-market certificates.",
    },
    "Origin Energy": {
      tier: "D",
      reasoning: "Renewable claim mostly from unbundled certificates on a fossil-heavy mix.",
    },
    EnergyAustralia: {
      tier: "D",
      reasoning: "Coal and gas fleet; green options backed by general certificates.",
    },
    AGL: {
      tier: "F",
      reasoning: "Coal-heavy generator with no meaningful renewable claim on default tariff.",
    },
  },
  "New Zealand": {
    "Meridian Energy": {
      tier: "A",
      reasoning: "Generates entirely from its own hydro and wind plants.",
    },
    "Mercury Energy": {
      tier: "A",
      reasoning: "Generates from its own hydro, geothermal and wind plants.",
    },
    "Contact Energy": {
      tier: "B",
      reasoning: "Supply tied to specific own hydro and geothermal plants, with some gas.",
    },
    "Genesis Energy": {
      tier: "D",
      reasoning: "Runs coal and gas plants; renewable claim relies on general certificates.",
    },
  },
  Japan: {
    Looop: { tier: "B", reasoning: "Certificates tied to specific recent solar projects." },
    "Kansai Electric": {
      tier: "C",
      reasoning: "Nuclear and hydro mixed with fossil generation and general certificates.",
    },
    TEPCO: {
      tier: "D",
      reasoning: "Fossil-heavy mix; renewable menus backed by general certificates.",
    },
    "Chubu Electric": {
      tier: "D",
      reasoning: "Renewable offers mostly backed by unbundled certificates.",
    },
  },
  "Czech Republic": {
    "CEZ Prodej": {
      tier: "E",
      reasoning: "Standard incumbent retailer supplying the national mix.",
    },
    "innogy CZ": {
      tier: "E",
      reasoning: "Mainstream retailer with no specific renewable claim on default supply.",
    },
    Pre: { tier: "E", reasoning: "Standard regional retailer supplying the national grid mix." },
    "E.ON Energie CR": {
      tier: "E",
      reasoning: "Mainstream supply with no specific renewable claim evident." + medium,
    },
    "Centropol Energy": {
      tier: "E",
      reasoning: "Standard mixed supply; little disclosure of renewable sourcing." + medium,
    },
    "MND Energie": {
      tier: "D",
      reasoning: "Renewable offers appear to rely on unbundled certificates." + medium,
    },
  },
  Greece: {
    "Mytilineos Protergia": {
      tier: "C",
      reasoning: "Own solar and wind alongside gas plants; claim partly general certificates.",
    },
    Elpedison: {
      tier: "D",
      reasoning: "Gas-based supplier with renewable claims from unbundled certificates.",
    },
    Volton: {
      tier: "D",
      reasoning: "Green offers seemingly backed by general certificates." + medium,
    },
    NRG: { tier: "D", reasoning: "Renewable claim based on unbundled certificates." },
    Zenith: {
      tier: "D",
      reasoning: "Appears to rely on unbundled certificates for green offers." + medium,
    },
    "Fysiko Aerio": {
      tier: "D",
      reasoning: "Gas supplier; renewable claim seemingly from general certificates." + medium,
    },
    Heron: {
      tier: "E",
      reasoning: "Mainstream supply following the national mix, no specific claim.",
    },
    "PPC (Public Power Corporation)": {
      tier: "F",
      reasoning: "Lignite and gas incumbent with no meaningful renewable claim on default tariff.",
    },
  },
  Hungary: {
    "MVM (Magyar Villamos Művek)": {
      tier: "D",
      reasoning: "Nuclear and fossil incumbent; green offers backed by unbundled certificates.",
    },
    "MET Magyarorszag": {
      tier: "D",
      reasoning: "Renewable claims appear to rest on general certificates." + medium,
    },
    "E.ON Hungary": { tier: "E", reasoning: "Standard retailer supplying the national mix." },
    "Magyar Telekom Energy": {
      tier: "E",
      reasoning: "Resells standard grid supply with no specific renewable claim." + medium,
    },
  },
  Romania: {
    Hidroelectrica: { tier: "B", reasoning: "Supply tied to its own specific hydro plants." },
    "Engie Romania": {
      tier: "C",
      reasoning: "Some own renewables plus general-market certificates." + medium,
    },
    "Restart Energy": {
      tier: "C",
      reasoning: "Partly renewable sourcing with general certificates." + medium,
    },
    "Tinmar Energy": {
      tier: "D",
      reasoning: "Renewable claim seems based on unbundled certificates." + medium,
    },
    "Electrica Furnizare": { tier: "E", reasoning: "Standard incumbent retailer." },
    "Enel Romania": { tier: "E", reasoning: "Standard retailer supplying the national mix." },
    "Premier Energy": {
      tier: "E",
      reasoning: "Mainstream supply without a specific renewable claim.",
    },
    "CEZ Vanzare": {
      tier: "E",
      reasoning: "Standard regional retailer supplying the national mix.",
    },
    "E.ON Energie Romania": {
      tier: "E",
      reasoning: "Standard retailer with no specific renewable claim.",
    },
  },
  Bulgaria: {
    "NEK (Natsionalna Elektricheska Kompaniya)": {
      tier: "E",
      reasoning: "State incumbent supplying the national grid mix.",
    },
    "EVN Bulgaria": {
      tier: "E",
      reasoning: "Standard regional retailer supplying the national mix.",
    },
    "Eurohold Energy (formerly CEZ Bulgaria)": {
      tier: "E",
      reasoning: "Standard regional supply, no specific renewable claim evident." + medium,
    },
    "Energo-Pro Sales": {
      tier: "E",
      reasoning: "Mainstream regional supply; little renewable disclosure." + medium,
    },
  },
  Croatia: {
    "HEP (Hrvatska Elektroprivreda)": {
      tier: "D",
      reasoning: "Hydro-rich incumbent, but green tariffs rely on unbundled certificates.",
    },
    "GEN-I Croatia": {
      tier: "D",
      reasoning: "Renewable claim appears to rest on general certificates." + medium,
    },
    "PETROL Croatia": {
      tier: "D",
      reasoning: "Fuel retailer whose green offers seem backed by unbundled certificates." + medium,
    },
    "RWE Croatia": { tier: "E", reasoning: "Standard supply following the national mix." },
    "E.ON Croatia": {
      tier: "E",
      reasoning: "Mainstream supply with no specific renewable claim evident." + medium,
    },
  },
  Slovakia: {
    "Slovenske elektrarne": {
      tier: "C",
      reasoning: "Own nuclear and hydro generation with general-market certificates.",
    },
    "ZSE (Zapadoslovenska Energetika)": {
      tier: "D",
      reasoning: "Green offers backed mainly by unbundled certificates.",
    },
    "VSE (Vychodoslovenska energetika)": {
      tier: "D",
      reasoning: "Renewable claim appears based on unbundled certificates." + medium,
    },
    "SSE (Stredoslovenska energetika)": {
      tier: "D",
      reasoning: "Green offers seem backed by general certificates." + medium,
    },
    "MAGNA Energia": {
      tier: "D",
      reasoning: "Renewable claim apparently from unbundled certificates." + medium,
    },
    "CEZ Slovensko": { tier: "E", reasoning: "Standard retailer supplying the national mix." },
  },
  Slovenia: {
    "HSE (Holding Slovenske Elektrarne)": {
      tier: "D",
      reasoning: "Hydro and coal generator; retail renewable claim mostly certificates.",
    },
    "GEN-I": { tier: "D", reasoning: "Green offers backed mainly by unbundled certificates." },
    "Elektro Energija": {
      tier: "D",
      reasoning: "Renewable claim seemingly from general certificates." + medium,
    },
    "Petrol Energetika": {
      tier: "D",
      reasoning: "Appears to rely on unbundled certificates." + medium,
    },
    E3: {
      tier: "D",
      reasoning: "Green claim apparently based on unbundled certificates." + medium,
    },
    "Energija plus": {
      tier: "D",
      reasoning: "Renewable offers seem backed by general certificates." + medium,
    },
  },
  Lithuania: {
    "Elektrum Lietuva": { tier: "C", reasoning: "Group hydro with general-market certificates." },
    Ignitis: {
      tier: "D",
      reasoning: "Some own renewables, but retail green claim mostly unbundled certificates.",
    },
    "Enefit Lithuania": {
      tier: "E",
      reasoning: "Mainstream supply with no specific renewable claim evident." + medium,
    },
    "Inter RAO Lietuva": {
      tier: "E",
      reasoning: "Standard supply of imported and grid power, no renewable claim evident." + medium,
    },
  },
  Latvia: {
    Latvenergo: {
      tier: "C",
      reasoning: "Own Daugava hydro alongside gas plants and general certificates.",
    },
    "Tet (Latvian electricity arm)": {
      tier: "D",
      reasoning: "Reseller whose green claim appears to rest on certificates." + medium,
    },
    "Enefit Latvia": {
      tier: "E",
      reasoning: "Mainstream supply with no specific renewable claim evident." + medium,
    },
  },
  Estonia: {
    "Elektrum Eesti": {
      tier: "C",
      reasoning: "Group hydro supply mixed with general certificates.",
    },
    "220 Energia": {
      tier: "D",
      reasoning: "Green offers seemingly backed by unbundled certificates." + medium,
    },
    "Eesti Energia (Enefit)": {
      tier: "E",
      reasoning: "Oil-shale incumbent supplying the standard mix without a specific claim.",
    },
    Alexela: { tier: "E", reasoning: "Standard supply following the national mix." },
    "Imatra Elekter": {
      tier: "E",
      reasoning: "Mainstream supply with no specific renewable claim evident." + medium,
    },
  },
  Cyprus: {
    "EAC (Electricity Authority of Cyprus)": {
      tier: "F",
      reasoning: "Oil-fired island incumbent with no meaningful renewable claim on default tariff.",
    },
  },
  Luxembourg: {
    Enovos: {
      tier: "D",
      reasoning: "Green tariffs backed mainly by unbundled guarantees of origin.",
    },
    LEO: { tier: "D", reasoning: "Renewable claim rests on general-market certificates." },
    Sudgaz: {
      tier: "D",
      reasoning: "Renewable offers appear backed by unbundled certificates." + medium,
    },
    Eida: { tier: "D", reasoning: "Green claim seemingly from general certificates." + medium },
  },
  Malta: {
    Enemalta: {
      tier: "D",
      reasoning: "Gas and interconnector supply; renewable claim relies on certificates.",
    },
  },
};

export interface ProviderMatch {
  tier: ProviderTierLetter;
  label: string;
  multiplier: number;
  reasoning: string;
  source: "classified" | "fallback";
}

const fallback_reasoning = "No specific provider classification, using country average";

function own_entry<T>(table: Readonly<Record<string, T>>, key: string): T | undefined {
  return Object.hasOwn(table, key) ? table[key] : undefined;
}

/** The tier of a provider in a country (exact country name), else tier E. */
export function classify_provider(
  countryName?: string | null,
  providerName?: string | null,
): ProviderMatch {
  const country = (countryName ?? "").trim();
  const provider = (providerName ?? "").trim();
  if (country !== "" && provider !== "") {
    const providers = own_entry(provider_classifications, country);
    if (providers !== undefined) {
      let found = own_entry(providers, provider);
      if (found === undefined) {
        const wanted = provider.toLowerCase();
        const key = Object.keys(providers).find((name) => name.toLowerCase() === wanted);
        found = key === undefined ? undefined : providers[key];
      }
      if (found !== undefined) {
        const tier = provider_tiers[found.tier];
        return {
          tier: found.tier,
          label: tier.label,
          multiplier: tier.multiplier,
          reasoning: found.reasoning,
          source: "classified",
        };
      }
    }
  }
  const tier = provider_tiers[default_provider_tier];
  return {
    tier: default_provider_tier,
    label: tier.label,
    multiplier: tier.multiplier,
    reasoning: fallback_reasoning,
    source: "fallback",
  };
}
