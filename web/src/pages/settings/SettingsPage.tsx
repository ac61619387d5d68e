import { Target, Volume2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { PageHeader } from "../../shell/widgets/PageHeader";
import { storage_keys } from "../../shell/window_events";
import { monthly_target_kg } from "../../model/monthly_target";
import { field_class, label_class, note_class } from "../../shell/widgets/field_classes";
import { DangerZone } from "./DangerZone";
import { NotificationSettingsSection } from "./NotificationSettingsSection";
import { sound_effects_on, target_from_field } from "./settings_model";
import { SettingRow, SettingsCard, StatusBox, ToggleSwitch } from "./settings_widgets";
import { SupportCard } from "./SupportCard";

export const goal_saved_text = "Goal saved!";
export const goal_failed_text = "Failed to save goal";
export const goal_status_ms = 3000;

function PreferencesCard() {
  const [sound, setSound] = useState(() => sound_effects_on());
  return (
    <SettingsCard icon={Volume2} title="Preferences" subtitle="Personalize how Tovra behaves">
      <SettingRow title="Sound effects" subtitle="Play a sound when you complete a cleaning action">
        <ToggleSwitch
          label="Sound effects"
          checked={sound}
          onChange={(next) => {
            setSound(next);
            try {
              localStorage.setItem(storage_keys.soundEffects, next ? "true" : "false");
            } catch (error) {
              console.error("[Settings] sound effects not stored:", error);
            }
          }}
        />
      </SettingRow>
    </SettingsCard>
  );
}

function GoalsCard() {
  const [field, setField] = useState(() => String(monthly_target_kg()));
  const [saving, setSaving] = useState(false);
  const [status, setStatus] = useState("");
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  const save = () => {
    setSaving(true);
    setStatus("");
    if (timer.current !== null) clearTimeout(timer.current);
    try {
      localStorage.setItem(storage_keys.monthlyCo2Target, String(target_from_field(field)));
      setStatus(goal_saved_text);
      timer.current = setTimeout(() => {
        setStatus("");
      }, goal_status_ms);
    } catch (error) {
      console.error("[Settings] goal not stored:", error);
      setStatus(goal_failed_text);
    } finally {
      setSaving(false);
    }
  };

  return (
    <SettingsCard icon={Target} title="Goals" subtitle="Set your environmental targets">
      <label htmlFor="monthly-target" className={label_class}>
        Monthly CO₂ Target (kg)
      </label>
      <div className="flex items-center gap-3">
        <input
          id="monthly-target"
          type="number"
          min={0}
          step={0.5}
          value={field}
          onChange={(e) => {
            setField(e.target.value);
          }}
          className={`${field_class} max-w-[200px]`}
        />
        <button
          type="button"
          disabled={saving}
          onClick={save}
          className="rounded-[10px] bg-[#1ECB77] px-5 py-2.5 text-sm font-bold text-white transition-colors hover:bg-[#19b269] disabled:opacity-50"
        >
          {saving ? "Saving..." : "Save"}
        </button>
      </div>
      <div className={note_class}>Target CO₂ reduction per month</div>
      {status !== "" && (
        <StatusBox text={status} failed={status.includes("Failed")} testid="goal-status" />
      )}
    </SettingsCard>
  );
}

/** The settings tab: the agent's notifications, preferences, the monthly goal and support. */
export function SettingsPage() {
  return (
    <div data-testid="settings-page" className="p-6 text-white">
      <div className="flex max-w-[900px] flex-col gap-4">
        <PageHeader title="Settings & Support" subtitle="Manage your preferences" flush />
        <NotificationSettingsSection />
        <PreferencesCard />
        <GoalsCard />
        <SupportCard />
        <DangerZone />
      </div>
    </div>
  );
}
