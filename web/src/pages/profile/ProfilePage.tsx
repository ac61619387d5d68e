import { useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from "react";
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
import { field_style, label_style, note_style, read_only_style } from "../../household/form_look";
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
  columns: number;
  children: ReactNode;
}) {
  return (
    <section style={{ marginTop: 24 }}>
      <h3
        style={{
          margin: "0 0 12px",
          fontSize: 13,
          fontWeight: 700,
          textTransform: "uppercase",
          letterSpacing: "0.05em",
          color: "rgba(255,255,255,0.6)",
        }}
      >
        {title}
      </h3>
      <div style={{ display: "grid", gridTemplateColumns: `repeat(${columns}, 1fr)`, gap: 16 }}>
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
    <div style={{ minWidth: 0 }}>
      <div
        style={{
          ...label_style,
          display: "flex",
          alignItems: "center",
          justifyContent: "space-between",
        }}
      >
        <span>{label}</span>
        {extra}
      </div>
      {children}
    </div>
  );
}

const card: CSSProperties = {
  background: "rgba(11,20,55,0.35)",
  border: "1px solid rgba(255,255,255,0.12)",
  borderRadius: 16,
  padding: 24,
  backdropFilter: "blur(20px)",
};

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
          style={{
            minHeight: 400,
            display: "flex",
            alignItems: "center",
            justifyContent: "center",
            color: "white",
          }}
        >
          Loading profile...
        </div>
      )}
      <div
        data-testid="profile"
        style={{
          padding: 24,
          color: "white",
          maxWidth: 900,
          display: loading ? "none" : undefined,
        }}
      >
        <h1
          style={{
            display: "flex",
            alignItems: "center",
            gap: 10,
            margin: "0 0 20px",
            fontSize: 28,
            fontWeight: 800,
          }}
        >
          <LeafIcon size={20} />
          Profile
        </h1>
        <div style={card}>
          <div>
            <div data-testid="profile-name" style={{ fontSize: 20, fontWeight: 700 }}>
              {shown_name === "" ? "No name set" : shown_name}
            </div>
            <div style={{ fontSize: 13, color: "rgba(255,255,255,0.6)" }}>Member since {since}</div>
          </div>

          <Section title="Personal" columns={2}>
            <label>
              <span style={label_style}>First name</span>
              <input
                type="text"
                value={firstName}
                placeholder="Your first name"
                autoComplete="given-name"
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
                onChange={(e) => {
                  setLastName(e.target.value);
                }}
                style={field_style}
              />
            </label>
            <Field label="Email">
              <div
                data-testid="profile-email"
                style={read_only_style}
                title="Your e-mail address comes from your Tovra account login and can't be edited here."
              >
                {email === "" ? "—" : email}
              </div>
            </Field>
          </Section>

          <Section title="Device" columns={2}>
            <Field label="Type">
              <div style={read_only_style}>{laptop_type}</div>
            </Field>
            <Field label="Year purchased">
              <SearchableSelect
                value={record.device.yearPurchased}
                onChange={(v) => {
                  set_device("yearPurchased", v);
                }}
                options={purchase_years}
                inputStyle={field_style}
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
                inputStyle={field_style}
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
                inputStyle={field_style}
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
                inputStyle={field_style}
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
                inputStyle={field_style}
                searchable
                allowOther
                otherLabel="Other provider"
              />
              <p style={note_style}>Energy type is inferred from your provider.</p>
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
                inputStyle={field_style}
              />
            </Field>
            <Field label="Primary use">
              <SearchableSelect
                value={record.usage.primaryUse}
                onChange={(v) => {
                  set_usage("primaryUse", v);
                }}
                options={primary_uses}
                inputStyle={field_style}
              />
            </Field>
            <Field label="AI usage">
              <SearchableSelect
                value={record.usage.aiUsage}
                onChange={(v) => {
                  set_usage("aiUsage", v);
                }}
                options={ai_usage_levels}
                inputStyle={field_style}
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
              style={{
                marginTop: 24,
                padding: "12px 16px",
                borderRadius: 10,
                background: succeeded ? "rgba(30,203,119,0.25)" : "rgba(239,68,68,0.2)",
                border: `1px solid ${succeeded ? "rgba(30,203,119,0.5)" : "rgba(239,68,68,0.5)"}`,
                color: succeeded ? "white" : "#fca5a5",
              }}
            >
              <div style={{ fontSize: 14, fontWeight: 600 }}>{status}</div>
              {detail !== "" && (
                <div
                  data-testid="profile-status-detail"
                  style={{ marginTop: 4, fontFamily: "monospace", fontSize: 12, color: "#fca5a5" }}
                >
                  {detail}
                </div>
              )}
            </div>
          )}

          <div style={{ marginTop: 24, display: "flex", justifyContent: "flex-end" }}>
            <button
              type="button"
              disabled={saving}
              onClick={() => {
                void save();
              }}
              style={{
                padding: "10px 28px",
                borderRadius: 10,
                border: "none",
                background: "#1ECB77",
                color: "#0b1437",
                fontSize: 14,
                fontWeight: 700,
                cursor: saving ? "not-allowed" : "pointer",
                opacity: saving ? 0.5 : 1,
              }}
            >
              {saving ? "Saving..." : "Save"}
            </button>
          </div>
        </div>
      </div>
    </>
  );
}
