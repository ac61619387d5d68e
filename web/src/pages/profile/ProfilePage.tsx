import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { current_user, read_profile, session_account_id, sync_profile } from "../../hosted";
import { grid_intensity_for } from "../../model/grid_intensity";
import { hand_grid_intensity_to_host } from "../../shell/grid_intensity_host";
import { LeafIcon } from "../../shell/widgets/LeafIcon";
import { SearchableSelect } from "../../shell/widgets/SearchableSelect";
import { dispatch_window_event, window_events } from "../../shell/window_events";
import {
  AnnualImpactCard,
  CarbonIntensityCard,
  DeviceEmissionsCard,
  EnergyMixBadge,
} from "../../household/EstimateCards";
import { class_names } from "../../shell/class_names";
import {
  field_class,
  label_class,
  note_class,
  read_only_class,
} from "../../shell/widgets/field_classes";
import {
  build_onboarding_record,
  country_code_of,
  empty_onboarding_data,
  join_full_name,
  laptop_type,
  load_onboarding_data,
  onboarding_estimate,
  own_names,
  providers_by_country,
  store_onboarding_data,
  type OnboardingData,
} from "../../household/onboarding_model";
import {
  ai_usage_levels,
  country_choices,
  daily_hours_ranges,
  laptop_brands,
  laptop_models,
  primary_uses,
  purchase_years,
} from "../../household/onboarding_tables";
import { choose_names, member_since } from "./profile_names";

export const status_lifetime_ms = 6000;
export const saved_text = "Profile saved successfully.";
export const sync_failed_text = "Saved locally, but portal sync failed.";

const sorted_countries = [...country_choices].sort((a, b) => a.localeCompare(b));

function with_h(range: string): string {
  return `${range}h`;
}

function Section({
  title,
  columns,
  children,
}: {
  title: string;
  columns: 2 | 3;
  children: ReactNode;
}) {
  return (
    <section className="mt-6">
      <h3 className="mt-0 mb-3 text-[13px] font-bold tracking-[0.05em] text-white/60 uppercase">
        {title}
      </h3>
      <div
        className={class_names(
          "grid gap-4",
          columns === 3 ? "grid-cols-[repeat(3,1fr)]" : "grid-cols-[repeat(2,1fr)]",
        )}
      >
        {children}
      </div>
    </section>
  );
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
    <div className="min-w-0">
      <div className={class_names(label_class, "flex items-center justify-between")}>
        <span>{label}</span>
        {extra}
      </div>
      {children}
    </div>
  );
}

const card =
  "rounded-[16px] border border-white/12 bg-[rgba(11,20,55,0.35)] p-6 backdrop-blur-[20px]";

function thrown_text(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** The profile tab: the account, and everything onboarding asked, editable and saved. */
export function ProfilePage() {
  const [email, setEmail] = useState("");
  const [firstName, setFirstName] = useState("");
  const [lastName, setLastName] = useState("");
  const [since, setSince] = useState("");
  const [record, setRecord] = useState<OnboardingData>(empty_onboarding_data);
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [status, setStatus] = useState("");
  const [detail, setDetail] = useState("");
  const status_timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const alive = useRef(true);
  // The account whose names the page shows; a save stores and sends them as that account's.
  const account = useRef("");

  useEffect(() => {
    alive.current = true;
    const gone = () => !alive.current;
    const load = async () => {
      let local = empty_onboarding_data();
      try {
        local = load_onboarding_data() ?? local;
      } catch (error) {
        console.error("[Profile] Failed to load onboarding prefs:", error);
      }
      if (alive.current) setRecord(local);
      try {
        const { user } = await current_user();
        if (user === null || gone()) return;
        account.current = user.id;
        setEmail(user.email ?? "");
        setSince(member_since(user.created_at));
        const { data: row, error } = await read_profile(user.id);
        if (error !== null) console.error("[Profile] Failed to load profile:", error.message);
        if (gone()) return;
        const names = choose_names(row, own_names(local, user.id));
        setFirstName(names.firstName);
        setLastName(names.lastName);
      } catch (error) {
        console.error("[Profile] Failed to load profile:", error);
      }
    };
    void load().finally(() => {
      if (alive.current) setLoading(false);
    });
    return () => {
      alive.current = false;
      if (status_timer.current !== null) clearTimeout(status_timer.current);
    };
  }, []);

  const country = record.location.country;
  const provider = record.energy.provider;
  const estimate = useMemo(
    () => onboarding_estimate(country, provider, record.usage.dailyHours),
    [country, provider, record.usage.dailyHours],
  );
  const providers = useMemo(() => providers_by_country(country), [country]);

  const edit = (change: (r: OnboardingData) => OnboardingData) => {
    setRecord((r) => change(r));
  };
  const set_device = (key: "brand" | "model" | "yearPurchased", value: string) => {
    edit((r) => ({ ...r, device: { ...r.device, [key]: value } }));
  };
  const set_usage = (key: "dailyHours" | "primaryUse" | "aiUsage", value: string) => {
    edit((r) => ({ ...r, usage: { ...r.usage, [key]: value } }));
  };

  const save = async () => {
    setSaving(true);
    setStatus("");
    setDetail("");
    if (status_timer.current !== null) clearTimeout(status_timer.current);
    let owner = account.current;
    if (owner === "") {
      // Not loaded from the service: the names typed here are the stored session's account's.
      try {
        owner = await session_account_id();
      } catch (error) {
        console.error("[Profile] Could not read the session:", error);
      }
    }
    const next = build_onboarding_record(
      {
        firstName,
        lastName,
        accountId: owner,
        brand: record.device.brand,
        model: record.device.model,
        yearPurchased: record.device.yearPurchased,
        country,
        provider,
        usage: record.usage,
      },
      record.completedAt !== "" ? record.completedAt : new Date().toISOString(),
    );
    try {
      store_onboarding_data(next);
    } catch (error) {
      console.error("[Profile] localStorage save failed:", error);
    }
    setRecord(next);
    dispatch_window_event(window_events.countryChanged);
    dispatch_window_event(window_events.providerChanged);
    // The host's scheduled scans take the new figure now, not when the Agent tab next opens.
    void hand_grid_intensity_to_host(
      "Profile",
      grid_intensity_for(next.location.country, next.energy.provider).gPerKwh,
    );

    let outcome;
    try {
      outcome = await sync_profile({
        accountId: owner,
        firstName: next.firstName,
        lastName: next.lastName,
        fullName: next.fullName,
        country: country_code_of(next.location.country),
      });
    } catch (error) {
      outcome = { ok: false as const, detail: thrown_text(error) };
    }
    if (!alive.current) return;
    if (outcome.ok) {
      setStatus(saved_text);
    } else {
      setStatus(sync_failed_text);
      setDetail(outcome.detail);
    }
    setSaving(false);
    status_timer.current = setTimeout(() => {
      setStatus("");
      setDetail("");
    }, status_lifetime_ms);
  };

  const shown_name = join_full_name(firstName, lastName);
  const succeeded = status.includes("success");

  // The form is built (hidden) while loading so that a stored custom provider reaches its
  // control after the control first appeared: it then shows as the closed control's label
  // instead of opening the typing field.
  return (
    <>
      {loading && (
        <div
          data-testid="profile-loading"
          className="flex min-h-[400px] items-center justify-center text-white"
        >
          Loading profile...
        </div>
      )}
      <div
        data-testid="profile"
        className={class_names("max-w-[900px] p-6 text-white", loading && "hidden")}
      >
        <h1 className="mt-0 mb-5 flex items-center gap-2.5 text-[28px] font-extrabold">
          <LeafIcon size={20} />
          Profile
        </h1>
        <div className={card}>
          <div>
            <div data-testid="profile-name" className="text-[20px] font-bold">
              {shown_name === "" ? "No name set" : shown_name}
            </div>
            <div className="text-[13px] text-white/60">Member since {since}</div>
          </div>

          <Section title="Personal" columns={2}>
            <label>
              <span className={label_class}>First name</span>
              <input
                type="text"
                value={firstName}
                placeholder="Your first name"
                autoComplete="given-name"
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
                onChange={(e) => {
                  setLastName(e.target.value);
                }}
                className={field_class}
              />
            </label>
            <Field label="Email">
              <div
                data-testid="profile-email"
                className={read_only_class}
                title="Your e-mail address comes from your Tovra account login and can't be edited here."
              >
                {email === "" ? "—" : email}
              </div>
            </Field>
          </Section>

          <Section title="Device" columns={2}>
            <Field label="Type">
              <div className={read_only_class}>{laptop_type}</div>
            </Field>
            <Field label="Year purchased">
              <SearchableSelect
                value={record.device.yearPurchased}
                onChange={(v) => {
                  set_device("yearPurchased", v);
                }}
                options={purchase_years}
                inputClassName={field_class}
              />
            </Field>
            <Field label="Brand">
              <SearchableSelect
                value={record.device.brand}
                onChange={(v) => {
                  if (v === record.device.brand) return;
                  edit((r) => ({ ...r, device: { ...r.device, brand: v, model: "" } }));
                }}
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
                value={record.device.model}
                onChange={(v) => {
                  set_device("model", v);
                }}
                options={laptop_models(record.device.brand)}
                placeholder={record.device.brand === "" ? "Pick a brand first" : "Select model…"}
                inputClassName={field_class}
                searchable
                allowOther
                otherLabel="Other model"
              />
            </Field>
          </Section>

          <Section title="Energy" columns={2}>
            <Field label="Country (grid)">
              <SearchableSelect
                value={country}
                onChange={(v) => {
                  if (v === country) return;
                  edit((r) => ({ ...r, location: { country: v }, energy: { provider: "" } }));
                }}
                options={sorted_countries}
                placeholder="Select country…"
                inputClassName={field_class}
              />
            </Field>
            <Field label="Provider" extra={<EnergyMixBadge type={estimate.energyType} />}>
              <SearchableSelect
                value={provider}
                onChange={(v) => {
                  edit((r) => ({ ...r, energy: { provider: v } }));
                }}
                options={providers}
                placeholder={country === "" ? "Pick a country first" : "Select provider…"}
                inputClassName={field_class}
                searchable
                allowOther
                otherLabel="Other provider"
              />
              <p className={note_class}>Energy type is inferred from your provider.</p>
            </Field>
          </Section>

          <Section title="Usage" columns={3}>
            <Field label="Daily hours">
              <SearchableSelect
                value={record.usage.dailyHours}
                onChange={(v) => {
                  set_usage("dailyHours", v);
                }}
                options={daily_hours_ranges}
                renderLabel={with_h}
                inputClassName={field_class}
              />
            </Field>
            <Field label="Primary use">
              <SearchableSelect
                value={record.usage.primaryUse}
                onChange={(v) => {
                  set_usage("primaryUse", v);
                }}
                options={primary_uses}
                inputClassName={field_class}
              />
            </Field>
            <Field label="AI usage">
              <SearchableSelect
                value={record.usage.aiUsage}
                onChange={(v) => {
                  set_usage("aiUsage", v);
                }}
                options={ai_usage_levels}
                inputClassName={field_class}
              />
            </Field>
          </Section>

          <Section title="Insights" columns={3}>
            <CarbonIntensityCard
              country={country}
              energyType={estimate.energyType}
              intensity={estimate.intensity}
            />
            <DeviceEmissionsCard
              monthlyKg={estimate.monthlyKg}
              dailyHoursRange={record.usage.dailyHours}
              intensity={estimate.intensity}
            />
            <AnnualImpactCard annualKg={estimate.annualKg} />
          </Section>

          {status !== "" && (
            <div
              role="status"
              data-testid="profile-status"
              className={class_names(
                "mt-6 rounded-[10px] border px-4 py-3",
                succeeded
                  ? "border-brand-green/50 bg-brand-green/25 text-white"
                  : "border-danger/50 bg-danger/20 text-[#fca5a5]",
              )}
            >
              <div className="text-[14px] font-semibold">{status}</div>
              {detail !== "" && (
                <div
                  data-testid="profile-status-detail"
                  className="mt-1 font-[monospace] text-[12px] text-[#fca5a5]"
                >
                  {detail}
                </div>
              )}
            </div>
          )}

          <div className="mt-6 flex justify-end">
            <button
              type="button"
              disabled={saving}
              onClick={() => {
                void save();
              }}
              className={class_names(
                "rounded-[10px] border-0 bg-brand-green px-7 py-2.5 text-[14px] font-bold text-navy",
                saving ? "cursor-not-allowed opacity-50" : "cursor-pointer",
              )}
            >
              {saving ? "Saving..." : "Save"}
            </button>
          </div>
        </div>
      </div>
    </>
  );
}
