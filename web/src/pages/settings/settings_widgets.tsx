import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { class_names } from "../../shell/class_names";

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
      className={class_names(
        "relative h-6 w-11 shrink-0 rounded-[12px] border-0 p-0 transition-[background] duration-200",
        checked ? "bg-brand-green" : "bg-white/15",
        disabled ? "cursor-not-allowed opacity-50" : "cursor-pointer",
      )}
    >
      <span
        className={class_names(
          "absolute top-0.5 size-5 rounded-[10px] bg-white shadow-[0_1px_3px_rgba(0,0,0,0.3)] transition-[left] duration-200",
          checked ? "left-[22px]" : "left-0.5",
        )}
      />
    </button>
  );
}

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
      className={class_names("flex items-center justify-between gap-4 py-2", indented && "pl-5")}
    >
      <div className="min-w-0">
        <div className="text-[14px] font-semibold text-white">{title}</div>
        <div className="mt-0.5 text-[12px] text-white/60">{subtitle}</div>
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
      className={class_names("glass-panel-soft text-white", danger && "border-danger/35")}
    >
      <header className="mb-4 flex items-center gap-3">
        <div
          className={class_names(
            "flex size-10 shrink-0 items-center justify-center rounded-[10px]",
            danger ? "bg-danger/20 text-[#fca5a5]" : "bg-white/12 text-white",
          )}
        >
          <Icon size={20} />
        </div>
        <div>
          <h2 className="m-0 text-[17px] font-bold">{title}</h2>
          <p className="mt-0.5 mb-0 text-[13px] text-white/60">{subtitle}</p>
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
      className={class_names(
        "mt-3 rounded-[10px] border px-3 py-2.5 text-[13px]",
        failed
          ? "border-danger/50 bg-danger/15 text-[#fca5a5]"
          : "border-brand-green/50 bg-brand-green/15 text-[#86efac]",
      )}
    >
      {text}
    </div>
  );
}
