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
import { class_names } from "../../shell/class_names";
import { Panel } from "../../shell/widgets/Panel";
import {
  field_class,
  label_class,
  note_class,
  read_only_class,
} from "../../shell/widgets/field_classes";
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
      <div className={class_names(label_class, "flex items-center gap-2")}>
        <span>{label}</span>
        {extra}
      </div>
      {children}
    </div>
  );
}

function SummaryRow({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex justify-between gap-4 py-1.5 text-[13px]">
      <span className="text-white/60">{label}</span>
      <span className="text-right font-semibold">{value === "" ? "—" : value}</span>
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
      className="mt-12 min-h-0 flex-1 overflow-y-auto bg-brand-diagonal px-4 py-8 text-white"
    >
      <div className="mx-auto max-w-[560px]">
        <div className="mb-5 text-center">
          <img
            src="/tovra-logo-v9-white-128.png"
            alt="Tovra"
            width={56}
            height={56}
            draggable={false}
            className="inline-block"
          />
          <h1 className="mt-2 mb-1 text-[26px] font-extrabold">Welcome to Tovra</h1>
          <p className="m-0 text-[14px] text-white/75">Let's personalize your carbon insights</p>
        </div>

        <div className="rounded-[20px] border border-white/14 bg-[rgba(11,20,55,0.45)] p-6 shadow-[0_12px_40px_rgba(0,0,0,0.25)] backdrop-blur-[20px]">
          <div
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={step_count}
            aria-valuenow={step}
            className="h-1.5 rounded-[3px] bg-white/12"
          >
            <div
              className="h-full rounded-[3px] bg-[#2ee88a] transition-[width] duration-300"
              style={{ width: `${(step / step_count) * 100}%` }}
            />
          </div>
          <div className="mt-3 mb-5 flex items-center justify-between">
            <div className="flex gap-1.5">
              {onboarding_steps.map((s, i) => (
                <span
                  key={s.title}
                  className={class_names(
                    "h-2 rounded-[4px] transition-[width] duration-300",
                    i + 1 === step ? "w-5" : "w-2",
                    i + 1 <= step ? "bg-[#2ee88a]" : "bg-white/25",
                  )}
                />
              ))}
            </div>
            <span data-testid="step-counter" className="text-[12px] text-white/70">
              Step {step} of {step_count}
            </span>
          </div>

          <div className="mb-5 flex items-center gap-3">
            <span className="flex rounded-[12px] bg-[rgba(46,232,138,0.15)] p-2.5 text-[#2ee88a]">
              <Icon size={20} />
            </span>
            <div>
              <h2 className="m-0 text-[18px] font-bold">{info.title}</h2>
              <p className="m-0 text-[13px] text-white/65">{info.subtitle}</p>
            </div>
          </div>

          <div className="grid gap-4">
            {step === 1 && (
              <>
                <div className="grid grid-cols-[1fr_1fr] gap-3">
                  <label>
                    <span className={label_class}>First name</span>
                    <input
                      type="text"
                      value={firstName}
                      placeholder="Your first name"
                      autoComplete="given-name"
                      spellCheck={false}
                      onChange={(e) => {
                        setFirstName(e.target.value);
                      }}
                      className={field_class}
                    />
                  </label>
                  <label>
                    <span className={label_class}>Last name</span>
                    <input
                      type="text"
                      value={lastName}
                      placeholder="Your last name"
                      autoComplete="family-name"
                      spellCheck={false}
                      onChange={(e) => {
                        setLastName(e.target.value);
                      }}
                      className={field_class}
                    />
                  </label>
                </div>
                <Field label="Device type">
                  <div className={read_only_class}>{laptop_type}</div>
                  <p className={note_class}>Tovra currently supports laptops only.</p>
                </Field>
                <Field label="Brand">
                  <SearchableSelect
                    value={brand}
                    onChange={choose_brand}
                    options={laptop_brands}
                    placeholder="Select brand…"
                    inputClassName={field_class}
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
                    inputClassName={field_class}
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
                    inputClassName={field_class}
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
                  inputClassName={field_class}
                  searchable
                />
                <p className={note_class}>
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
                  inputClassName={field_class}
                  searchable
                  allowOther
                  otherLabel="Other provider"
                />
                <p className={note_class}>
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
                    inputClassName={field_class}
                  />
                </Field>
                <Field label="Primary use">
                  <SearchableSelect
                    value={primaryUse}
                    onChange={setPrimaryUse}
                    options={primary_uses}
                    inputClassName={field_class}
                  />
                </Field>
                <Field label="AI tool usage">
                  <SearchableSelect
                    value={aiUsage}
                    onChange={setAiUsage}
                    options={ai_usage_levels}
                    inputClassName={field_class}
                  />
                </Field>
              </>
            )}

            {step === 5 && (
              <>
                <p className="m-0 text-[14px] text-white/85">
                  Your personalized carbon tracking is ready.
                </p>
                <Panel testid="summary" className="px-4 py-2">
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
                </Panel>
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

          <div className="mt-6 flex items-center justify-between">
            {step > 1 ? (
              <button
                type="button"
                onClick={() => {
                  setStep(step - 1);
                }}
                className="inline-flex cursor-pointer items-center gap-1 rounded-[10px] border border-white/20 bg-transparent px-4 py-2.5 text-[14px] text-white"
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
              className={class_names(
                "inline-flex items-center gap-1 rounded-[10px] border-0 px-5 py-2.5 text-[14px] font-bold",
                complete
                  ? "cursor-pointer bg-[#2ee88a] text-navy"
                  : "cursor-not-allowed bg-white/15 text-white/45",
              )}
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
