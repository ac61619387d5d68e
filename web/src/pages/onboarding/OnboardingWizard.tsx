import {
  Activity,
  ChevronLeft,
  ChevronRight,
  Laptop,
  MapPin,
  Sparkles,
  Zap,
  type LucideIcon,
} from "lucide-react";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { session_account_id } from "../../hosted";
import { SearchableSelect } from "../../shell/widgets/SearchableSelect";
import {
  AnnualImpactCard,
  CarbonIntensityCard,
  DeviceEmissionsCard,
  EnergyMixBadge,
} from "../../household/EstimateCards";
import {
  field_style,
  label_style,
  note_style,
  panel_style,
  read_only_style,
} from "../../household/form_look";
import {
  build_onboarding_record,
  join_full_name,
  laptop_type,
  onboarding_estimate,
  providers_by_country,
  store_onboarding_data,
  type OnboardingData,
} from "../../household/onboarding_model";
import { grid_intensity_for } from "../../model/grid_intensity";
import { hand_grid_intensity_to_host } from "../../shell/grid_intensity_host";
import { sync_onboarding_profile } from "./onboarding_sync";
import {
  ai_usage_levels,
  country_choices,
  daily_hours_ranges,
  laptop_brands,
  laptop_models,
  primary_uses,
  purchase_years,
} from "../../household/onboarding_tables";

interface StepInfo {
  title: string;
  subtitle: string;
  icon: LucideIcon;
}

const onboarding_steps: readonly [StepInfo, ...StepInfo[]] = [
  { title: "Your Device", subtitle: "Tell us what you work on", icon: Laptop },
  { title: "Your Location", subtitle: "Your grid determines carbon intensity", icon: MapPin },
  { title: "Energy Provider", subtitle: "How your electricity is generated", icon: Zap },
  { title: "Usage Patterns", subtitle: "How you use your device", icon: Activity },
  { title: "You're all set", subtitle: "Review and start cleaning", icon: Sparkles },
];

const step_count = onboarding_steps.length;
const green = "#2EE88A";

const sorted_countries = [...country_choices].sort((a, b) => a.localeCompare(b));

function with_hours(range: string): string {
  return `${range} hours`;
}

function blank(text: string): boolean {
  return text.trim() === "";
}

/** Keeps the document still while the wizard is shown; the wizard's own area scrolls. */
function useStillDocument(): void {
  useEffect(() => {
    const targets = [document.documentElement, document.body];
    const saved = targets.map((el) => el.style.overflow);
    for (const el of targets) el.style.overflow = "hidden";
    return () => {
      targets.forEach((el, i) => {
        el.style.overflow = saved[i] ?? "";
      });
    };
  }, []);
}

function Field({
  label,
  extra,
  children,
}: {
  label: string;
  extra?: ReactNode;
  children: ReactNode;
}) {
  return (
    <div>
      <div style={{ ...label_style, display: "flex", alignItems: "center", gap: 8 }}>
        <span>{label}</span>
        {extra}
      </div>
      {children}
    </div>
  );
}

function SummaryRow({ label, value }: { label: string; value: string }) {
  return (
    <div
      style={{
        display: "flex",
        justifyContent: "space-between",
        gap: 16,
        padding: "6px 0",
        fontSize: 13,
      }}
    >
      <span style={{ color: "rgba(255,255,255,0.6)" }}>{label}</span>
      <span style={{ textAlign: "right", fontWeight: 600 }}>{value === "" ? "—" : value}</span>
    </div>
  );
}

/** The five-step first-run form; `onComplete` gets the stored record once. */
export function OnboardingWizard({ onComplete }: { onComplete: (data: OnboardingData) => void }) {
  const [step, setStep] = useState(1);
  const [firstName, setFirstName] = useState("");
  const [lastName, setLastName] = useState("");
  const [brand, setBrand] = useState("");
  const [model, setModel] = useState("");
  const [year, setYear] = useState("");
  const [country, setCountry] = useState("");
  const [provider, setProvider] = useState("");
  const [dailyHours, setDailyHours] = useState("");
  const [primaryUse, setPrimaryUse] = useState("");
  const [aiUsage, setAiUsage] = useState("");
  // Whose names these are: the stored record lends them to no other account on this machine.
  const [accountId, setAccountId] = useState("");
  useStillDocument();

  useEffect(() => {
    let live = true;
    session_account_id().then(
      (id) => {
        if (live) setAccountId(id);
      },
      (error: unknown) => {
        console.error("[Onboarding] Could not read the session:", error);
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const estimate = useMemo(
    () => onboarding_estimate(country, provider.trim(), dailyHours),
    [country, provider, dailyHours],
  );
  const providers = useMemo(() => providers_by_country(country), [country]);
  const models = laptop_models(brand);

  const complete = [
    !blank(firstName) && !blank(lastName) && !blank(brand) && !blank(model) && year !== "",
    country !== "",
    !blank(provider),
    dailyHours !== "" && primaryUse !== "" && aiUsage !== "",
    true,
  ][step - 1];

  const choose_brand = (next: string) => {
    if (next === brand) return;
    setBrand(next);
    setModel("");
  };
  const choose_country = (next: string) => {
    if (next === country) return;
    setCountry(next);
    setProvider("");
  };

  const finish = () => {
    const record = build_onboarding_record(
      {
        firstName,
        lastName,
        accountId,
        brand,
        model,
        yearPurchased: year,
        country,
        provider,
        usage: { dailyHours, primaryUse, aiUsage },
      },
      new Date().toISOString(),
    );
    try {
      store_onboarding_data(record);
    } catch (error) {
      // Storage full or unavailable: the user still goes on; the profile page saves again.
      console.error("[Onboarding] Could not store the answers:", error);
    }
    void sync_onboarding_profile(record);
    // Scheduled scans from now on price their findings as the pages do.
    void hand_grid_intensity_to_host(
      "Onboarding",
      grid_intensity_for(record.location.country, record.energy.provider).gPerKwh,
    );
    onComplete(record);
  };

  const advance = () => {
    if (!complete) return;
    if (step < step_count) setStep(step + 1);
    else finish();
  };

  const info = onboarding_steps[step - 1] ?? onboarding_steps[0];
  const Icon = info.icon;

  return (
    <div
      data-testid="onboarding"
      style={{
        flex: 1,
        minHeight: 0,
        marginTop: 48,
        overflowY: "auto",
        background: "linear-gradient(135deg, #0914C1 0%, #1ECB77 100%)",
        color: "white",
        padding: "32px 16px",
      }}
    >
      <div style={{ maxWidth: 560, margin: "0 auto" }}>
        <div style={{ textAlign: "center", marginBottom: 20 }}>
          <img
            src="/tovra-logo-v9-white-128.png"
            alt="Tovra"
            width={56}
            height={56}
            draggable={false}
            style={{ display: "inline-block" }}
          />
          <h1 style={{ margin: "8px 0 4px", fontSize: 26, fontWeight: 800 }}>Welcome to Tovra</h1>
          <p style={{ margin: 0, fontSize: 14, color: "rgba(255,255,255,0.75)" }}>
            Let's personalize your carbon insights
          </p>
        </div>

        <div
          style={{
            background: "rgba(11,20,55,0.45)",
            border: "1px solid rgba(255,255,255,0.14)",
            borderRadius: 20,
            padding: 24,
            backdropFilter: "blur(20px)",
            boxShadow: "0 12px 40px rgba(0,0,0,0.25)",
          }}
        >
          <div
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={step_count}
            aria-valuenow={step}
            style={{ height: 6, borderRadius: 3, background: "rgba(255,255,255,0.12)" }}
          >
            <div
              style={{
                width: `${(step / step_count) * 100}%`,
                height: "100%",
                borderRadius: 3,
                background: green,
                transition: "width 0.3s",
              }}
            />
          </div>
          <div
            style={{
              display: "flex",
              alignItems: "center",
              justifyContent: "space-between",
              margin: "12px 0 20px",
            }}
          >
            <div style={{ display: "flex", gap: 6 }}>
              {onboarding_steps.map((s, i) => (
                <span
                  key={s.title}
                  style={{
                    width: i + 1 === step ? 20 : 8,
                    height: 8,
                    borderRadius: 4,
                    background: i + 1 <= step ? green : "rgba(255,255,255,0.25)",
                    transition: "width 0.3s",
                  }}
                />
              ))}
            </div>
            <span
              data-testid="step-counter"
              style={{ fontSize: 12, color: "rgba(255,255,255,0.7)" }}
            >
              Step {step} of {step_count}
            </span>
          </div>

          <div style={{ display: "flex", alignItems: "center", gap: 12, marginBottom: 20 }}>
            <span
              style={{
                display: "flex",
                padding: 10,
                borderRadius: 12,
                background: "rgba(46,232,138,0.15)",
                color: green,
              }}
            >
              <Icon size={20} />
            </span>
            <div>
              <h2 style={{ margin: 0, fontSize: 18, fontWeight: 700 }}>{info.title}</h2>
              <p style={{ margin: 0, fontSize: 13, color: "rgba(255,255,255,0.65)" }}>
                {info.subtitle}
              </p>
            </div>
          </div>

          <div style={{ display: "grid", gap: 16 }}>
            {step === 1 && (
              <>
                <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 12 }}>
                  <label>
                    <span style={label_style}>First name</span>
                    <input
                      type="text"
                      value={firstName}
                      placeholder="Your first name"
                      autoComplete="given-name"
                      spellCheck={false}
                      onChange={(e) => {
                        setFirstName(e.target.value);
                      }}
                      style={field_style}
                    />
                  </label>
                  <label>
                    <span style={label_style}>Last name</span>
                    <input
                      type="text"
                      value={lastName}
                      placeholder="Your last name"
                      autoComplete="family-name"
                      spellCheck={false}
                      onChange={(e) => {
                        setLastName(e.target.value);
                      }}
                      style={field_style}
                    />
                  </label>
                </div>
                <Field label="Device type">
                  <div style={read_only_style}>{laptop_type}</div>
                  <p style={note_style}>Tovra currently supports laptops only.</p>
                </Field>
                <Field label="Brand">
                  <SearchableSelect
                    value={brand}
                    onChange={choose_brand}
                    options={laptop_brands}
                    placeholder="Select brand…"
                    inputStyle={field_style}
                    searchable
                    allowOther
                    otherLabel="Other brand"
                  />
                </Field>
                <Field label="Model">
                  <SearchableSelect
                    value={model}
                    onChange={setModel}
                    options={models}
                    placeholder={brand === "" ? "Pick a brand first" : "Select model…"}
                    inputStyle={field_style}
                    searchable
                    allowOther
                    otherLabel="Other model"
                  />
                </Field>
                <Field label="Year purchased">
                  <SearchableSelect
                    value={year}
                    onChange={setYear}
                    options={purchase_years}
                    placeholder="Select year…"
                    inputStyle={field_style}
                  />
                </Field>
              </>
            )}

            {step === 2 && (
              <Field label="Country">
                <SearchableSelect
                  value={country}
                  onChange={choose_country}
                  options={sorted_countries}
                  placeholder="Select country…"
                  inputStyle={field_style}
                  searchable
                />
                <p style={note_style}>
                  We use your country's electricity grid carbon intensity to convert your device's
                  energy use into CO₂ emissions.
                </p>
              </Field>
            )}

            {step === 3 && (
              <Field label="Energy provider" extra={<EnergyMixBadge type={estimate.energyType} />}>
                <SearchableSelect
                  value={provider}
                  onChange={setProvider}
                  options={providers}
                  placeholder={country === "" ? "Pick a country first" : "Select provider…"}
                  inputStyle={field_style}
                  searchable
                  allowOther
                  otherLabel="Other provider"
                />
                <p style={note_style}>
                  Energy type is inferred from your provider. We adjust carbon calculations
                  automatically.
                </p>
              </Field>
            )}

            {step === 4 && (
              <>
                <Field label="Daily usage (hours)">
                  <SearchableSelect
                    value={dailyHours}
                    onChange={setDailyHours}
                    options={daily_hours_ranges}
                    renderLabel={with_hours}
                    inputStyle={field_style}
                  />
                </Field>
                <Field label="Primary use">
                  <SearchableSelect
                    value={primaryUse}
                    onChange={setPrimaryUse}
                    options={primary_uses}
                    inputStyle={field_style}
                  />
                </Field>
                <Field label="AI tool usage">
                  <SearchableSelect
                    value={aiUsage}
                    onChange={setAiUsage}
                    options={ai_usage_levels}
                    inputStyle={field_style}
                  />
                </Field>
              </>
            )}

            {step === 5 && (
              <>
                <p style={{ margin: 0, fontSize: 14, color: "rgba(255,255,255,0.85)" }}>
                  Your personalized carbon tracking is ready.
                </p>
                <div data-testid="summary" style={{ ...panel_style, padding: "8px 16px" }}>
                  <SummaryRow label="Name" value={join_full_name(firstName, lastName)} />
                  <SummaryRow label="Device" value={`${laptop_type} · ${brand} ${model}`.trim()} />
                  <SummaryRow label="Year" value={year} />
                  <SummaryRow label="Country" value={country} />
                  <SummaryRow
                    label="Energy"
                    value={blank(provider) ? "" : `${provider.trim()} (${estimate.energyType})`}
                  />
                  <SummaryRow
                    label="Usage"
                    value={dailyHours === "" ? "" : `${dailyHours}h · ${primaryUse}`}
                  />
                  <SummaryRow label="AI usage" value={aiUsage} />
                </div>
                <CarbonIntensityCard
                  country={country}
                  energyType={estimate.energyType}
                  intensity={estimate.intensity}
                />
                <DeviceEmissionsCard
                  monthlyKg={estimate.monthlyKg}
                  dailyHoursRange={dailyHours}
                  intensity={estimate.intensity}
                />
                <AnnualImpactCard annualKg={estimate.annualKg} />
              </>
            )}
          </div>

          <div
            style={{
              display: "flex",
              justifyContent: "space-between",
              alignItems: "center",
              marginTop: 24,
            }}
          >
            {step > 1 ? (
              <button
                type="button"
                onClick={() => {
                  setStep(step - 1);
                }}
                style={{
                  display: "inline-flex",
                  alignItems: "center",
                  gap: 4,
                  padding: "10px 16px",
                  borderRadius: 10,
                  border: "1px solid rgba(255,255,255,0.2)",
                  background: "transparent",
                  color: "white",
                  fontSize: 14,
                  cursor: "pointer",
                }}
              >
                <ChevronLeft size={16} />
                Back
              </button>
            ) : (
              <span />
            )}
            <button
              type="button"
              disabled={!complete}
              onClick={advance}
              style={{
                display: "inline-flex",
                alignItems: "center",
                gap: 4,
                padding: "10px 20px",
                borderRadius: 10,
                border: "none",
                background: complete ? green : "rgba(255,255,255,0.15)",
                color: complete ? "#0b1437" : "rgba(255,255,255,0.45)",
                fontSize: 14,
                fontWeight: 700,
                cursor: complete ? "pointer" : "not-allowed",
              }}
            >
              {step < step_count ? (
                <>
                  Next
                  <ChevronRight size={16} />
                </>
              ) : (
                "Go to Dashboard"
              )}
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
