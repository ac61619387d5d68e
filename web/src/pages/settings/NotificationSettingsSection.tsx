import { Bell } from "lucide-react";
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { TimeField } from "../../shell/widgets/TimeField";
import { field_style } from "../../household/form_look";
import {
  default_notification_settings,
  quiet_hours_warning_text,
  read_notification_settings,
  summary_time_warning,
  type NotificationSettings,
} from "./settings_model";
import { SettingRow, SettingsCard, ToggleRow, ToggleSwitch } from "./settings_widgets";
import { host } from "../../shell/host_commands";

const dimmed = (off: boolean): CSSProperties =>
  off ? { opacity: 0.55, pointerEvents: "none" } : {};

const time_field: CSSProperties = {
  ...field_style,
  width: 120,
  minHeight: 0,
  padding: "6px 10px",
};

const divider: CSSProperties = {
  margin: "12px 0",
  border: "none",
  borderTop: "1px solid rgba(255,255,255,0.1)",
};

function GroupTitle({ children }: { children: ReactNode }) {
  return (
    <h3
      style={{
        margin: "0 0 4px",
        fontSize: 12,
        fontWeight: 700,
        letterSpacing: "0.05em",
        textTransform: "uppercase",
        color: "rgba(255,255,255,0.55)",
      }}
    >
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
        <div style={dimmed(!summary.enabled)}>
          <SettingRow title="Time" subtitle="When the daily summary fires each day." indented>
            <TimeField
              label="Daily summary time"
              value={summary.time}
              disabled={!loaded || !summary.enabled}
              onChange={(v) => {
                change("daily_summary", "time", v);
              }}
              style={time_field}
            />
          </SettingRow>
        </div>
        {summary_time_warning(shown) && (
          <p
            role="alert"
            data-testid="quiet-hours-warning"
            style={{ margin: "4px 0 0", fontSize: 13, color: "#ff8b8b" }}
          >
            {quiet_hours_warning_text}
          </p>
        )}

        <hr style={divider} />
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
        <div data-testid="alert-kinds" style={dimmed(!alerts.enabled)}>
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

        <hr style={divider} />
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
        <div style={dimmed(!quiet.enabled)}>
          <SettingRow title="Start" subtitle="When quiet hours begin." indented>
            <TimeField
              label="Quiet hours start"
              value={quiet.start}
              disabled={!loaded || !quiet.enabled}
              onChange={(v) => {
                change("quiet_hours", "start", v);
              }}
              style={time_field}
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
              style={time_field}
            />
          </SettingRow>
        </div>
      </div>
    </SettingsCard>
  );
}
