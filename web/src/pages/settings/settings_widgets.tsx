import type { LucideIcon } from "lucide-react";
import type { CSSProperties, ReactNode } from "react";

const green = "#1ECB77";

/** A 44 x 24 on/off switch; when disabled it is drawn at half opacity and ignores clicks. */
export function ToggleSwitch({
  checked,
  onChange,
  disabled = false,
  label,
}: {
  checked: boolean;
  onChange: (next: boolean) => void;
  disabled?: boolean;
  label: string;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={() => {
        if (!disabled) onChange(!checked);
      }}
      style={{
        position: "relative",
        flexShrink: 0,
        width: 44,
        height: 24,
        padding: 0,
        border: "none",
        borderRadius: 12,
        background: checked ? green : "rgba(255,255,255,0.15)",
        opacity: disabled ? 0.5 : 1,
        cursor: disabled ? "not-allowed" : "pointer",
        transition: "background 0.2s",
      }}
    >
      <span
        style={{
          position: "absolute",
          top: 2,
          left: checked ? 22 : 2,
          width: 20,
          height: 20,
          borderRadius: 10,
          background: "white",
          boxShadow: "0 1px 3px rgba(0,0,0,0.3)",
          transition: "left 0.2s",
        }}
      />
    </button>
  );
}

const row_title: CSSProperties = { fontSize: 14, fontWeight: 600, color: "white" };
const row_subtitle: CSSProperties = {
  marginTop: 2,
  fontSize: 12,
  color: "rgba(255,255,255,0.6)",
};

/** A row with its title, the subtitle below and a control at the right. */
export function SettingRow({
  title,
  subtitle,
  indented = false,
  children,
  testid,
}: {
  title: string;
  subtitle: string;
  indented?: boolean;
  children: ReactNode;
  testid?: string;
}) {
  return (
    <div
      data-testid={testid}
      style={{
        display: "flex",
        alignItems: "center",
        justifyContent: "space-between",
        gap: 16,
        padding: indented ? "8px 0 8px 20px" : "8px 0",
      }}
    >
      <div style={{ minWidth: 0 }}>
        <div style={row_title}>{title}</div>
        <div style={row_subtitle}>{subtitle}</div>
      </div>
      {children}
    </div>
  );
}

/** An indented row with a switch at the right. */
export function ToggleRow({
  title,
  subtitle,
  checked,
  onChange,
  disabled = false,
}: {
  title: string;
  subtitle: string;
  checked: boolean;
  onChange: (next: boolean) => void;
  disabled?: boolean;
}) {
  return (
    <SettingRow title={title} subtitle={subtitle} indented>
      <ToggleSwitch checked={checked} onChange={onChange} disabled={disabled} label={title} />
    </SettingRow>
  );
}

/** One of the page's cards: an icon in a rounded square, a title and a one-line subtitle. */
export function SettingsCard({
  icon: Icon,
  title,
  subtitle,
  danger = false,
  children,
  testid,
}: {
  icon: LucideIcon;
  title: string;
  subtitle: string;
  danger?: boolean;
  children: ReactNode;
  testid?: string;
}) {
  return (
    <section
      data-testid={testid}
      style={{
        background: "rgba(255,255,255,0.08)",
        backdropFilter: "blur(20px)",
        border: `1px solid ${danger ? "rgba(239,68,68,0.35)" : "rgba(255,255,255,0.12)"}`,
        borderRadius: 16,
        padding: 20,
        color: "white",
      }}
    >
      <header style={{ display: "flex", alignItems: "center", gap: 12, marginBottom: 16 }}>
        <div
          style={{
            display: "flex",
            alignItems: "center",
            justifyContent: "center",
            flexShrink: 0,
            width: 40,
            height: 40,
            borderRadius: 10,
            background: danger ? "rgba(239,68,68,0.2)" : "rgba(255,255,255,0.12)",
            color: danger ? "#fca5a5" : "white",
          }}
        >
          <Icon size={20} />
        </div>
        <div>
          <h2 style={{ margin: 0, fontSize: 17, fontWeight: 700 }}>{title}</h2>
          <p style={{ margin: "2px 0 0", fontSize: 13, color: "rgba(255,255,255,0.6)" }}>
            {subtitle}
          </p>
        </div>
      </header>
      {children}
    </section>
  );
}

/** A green or red box with a status text. */
export function StatusBox({
  text,
  failed,
  testid,
}: {
  text: string;
  failed: boolean;
  testid?: string;
}) {
  return (
    <div
      role="status"
      data-testid={testid}
      style={{
        marginTop: 12,
        padding: "10px 12px",
        borderRadius: 10,
        fontSize: 13,
        background: failed ? "rgba(239,68,68,0.15)" : "rgba(30,203,119,0.15)",
        border: `1px solid ${failed ? "rgba(239,68,68,0.5)" : "rgba(30,203,119,0.5)"}`,
        color: failed ? "#fca5a5" : "#86efac",
      }}
    >
      {text}
    </div>
  );
}
