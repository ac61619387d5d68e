import { Bell } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { class_names } from "../../shell/class_names";
import { TimeField } from "../../shell/widgets/TimeField";
import { field_class } from "../../shell/widgets/field_classes";
import {
  default_notification_settings,
  quiet_hours_warning_text,
  read_notification_settings,
  summary_time_warning,
  type NotificationSettings,
} from "./settings_model";
import { SettingRow, SettingsCard, ToggleRow, ToggleSwitch } from "./settings_widgets";
import { host } from "../../shell/host_commands";

const dimmed = (off: boolean) => (off ? "pointer-events-none opacity-55" : undefined);

const time_field = class_names(field_class, "min-h-0 w-[120px] px-2.5 py-1.5");

const divider = "my-3 border-0 border-t border-white/10";

function GroupTitle({ children }: { children: ReactNode }) {
  return (
    <h3 className="mt-0 mb-1 text-[12px] font-bold tracking-[0.05em] text-white/55 uppercase">
      {children}
    </h3>
  );
}

type AlertKey = "long_uptime" | "high_ram" | "high_cpu" | "high_gpu" | "bypass_quiet_hours";

const alert_rows: readonly { title: string; subtitle: string; key: AlertKey }[] = [
  { title: "Long uptime", subtitle: "Device running 5+ days without restart", key: "long_uptime" },
  { title: "High RAM", subtitle: "RAM above 85% for 15+ minutes", key: "high_ram" },
  { title: "High CPU", subtitle: "CPU above 85% for 15+ minutes", key: "high_cpu" },
  { title: "High GPU", subtitle: "GPU above 85% for 15+ minutes", key: "high_gpu" },
  {
    title: "Bypass quiet hours",
    subtitle: "Urgent alerts fire even during quiet hours",
    key: "bypass_quiet_hours",
  },
];

/** The agent's notification settings, kept by the host; each change is sent at once. */
export function NotificationSettingsSection() {
  const [settings, setSettings] = useState<NotificationSettings | null>(null);
  // The newest settings, so quick changes each build on the one before.
  const latest = useRef<NotificationSettings | null>(null);

  useEffect(() => {
    let alive = true;
    host.get_notification_settings().then(
      (answer) => {
        if (!alive) return;
        const read = read_notification_settings(answer);
        latest.current = read;
        setSettings(read);
      },
      (error: unknown) => {
        console.error("[Notifications] get_notification_settings failed:", error);
      },
    );
    return () => {
      alive = false;
    };
  }, []);

  const loaded = settings !== null;
  const shown = settings ?? default_notification_settings;

  function change<G extends keyof NotificationSettings>(
    group: G,
    field: keyof NotificationSettings[G],
    value: boolean | string,
  ): void {
    const current = latest.current;
    if (current === null) return;
    const next: NotificationSettings = {
      ...current,
      [group]: { ...current[group], [field]: value },
    };
    latest.current = next;
    setSettings(next);
    host.update_notification_settings({ settings: next }).catch((error: unknown) => {
      console.error("[Notifications] update_notification_settings failed:", error);
    });
  }

  const summary = shown.daily_summary;
  const alerts = shown.smart_alerts;
  const quiet = shown.quiet_hours;

  return (
    <SettingsCard
      icon={Bell}
      title="Notifications"
      subtitle="Get notified about your Agent's findings and device health"
      testid="notifications-card"
    >
      <div data-testid="notifications" data-loaded={loaded}>
        <GroupTitle>Daily summary</GroupTitle>
        <SettingRow
          title="Enabled"
          subtitle="A once-a-day check-in with what your Agent found and how much you could reclaim."
        >
          <ToggleSwitch
            label="Daily summary"
            checked={summary.enabled}
            disabled={!loaded}
            onChange={(v) => {
              change("daily_summary", "enabled", v);
            }}
          />
        </SettingRow>
        <div className={dimmed(!summary.enabled)}>
          <SettingRow title="Time" subtitle="When the daily summary fires each day." indented>
            <TimeField
              label="Daily summary time"
              value={summary.time}
              disabled={!loaded || !summary.enabled}
              onChange={(v) => {
                change("daily_summary", "time", v);
              }}
              className={time_field}
            />
          </SettingRow>
        </div>
        {summary_time_warning(shown) && (
          <p
            role="alert"
            data-testid="quiet-hours-warning"
            className="mt-1 mb-0 text-[13px] text-[#ff8b8b]"
          >
            {quiet_hours_warning_text}
          </p>
        )}

        <hr className={divider} />
        <GroupTitle>Smart alerts</GroupTitle>
        <SettingRow title="Enabled" subtitle="Notify when your device needs attention.">
          <ToggleSwitch
            label="Smart alerts"
            checked={alerts.enabled}
            disabled={!loaded}
            onChange={(v) => {
              change("smart_alerts", "enabled", v);
            }}
          />
        </SettingRow>
        <div data-testid="alert-kinds" className={dimmed(!alerts.enabled)}>
          {alert_rows.map((row) => (
            <ToggleRow
              key={row.key}
              title={row.title}
              subtitle={row.subtitle}
              checked={alerts[row.key]}
              disabled={!loaded || !alerts.enabled}
              onChange={(v) => {
                change("smart_alerts", row.key, v);
              }}
            />
          ))}
        </div>

        <hr className={divider} />
        <GroupTitle>Quiet hours</GroupTitle>
        <SettingRow title="Enabled" subtitle="Suppress notifications during the time window below.">
          <ToggleSwitch
            label="Quiet hours"
            checked={quiet.enabled}
            disabled={!loaded}
            onChange={(v) => {
              change("quiet_hours", "enabled", v);
            }}
          />
        </SettingRow>
        <div className={dimmed(!quiet.enabled)}>
          <SettingRow title="Start" subtitle="When quiet hours begin." indented>
            <TimeField
              label="Quiet hours start"
              value={quiet.start}
              disabled={!loaded || !quiet.enabled}
              onChange={(v) => {
                change("quiet_hours", "start", v);
              }}
              className={time_field}
            />
          </SettingRow>
          <SettingRow title="End" subtitle="When quiet hours finish." indented>
            <TimeField
              label="Quiet hours end"
              value={quiet.end}
              disabled={!loaded || !quiet.enabled}
              onChange={(v) => {
                change("quiet_hours", "end", v);
              }}
              className={time_field}
            />
          </SettingRow>
        </div>
      </div>
    </SettingsCard>
  );
}
