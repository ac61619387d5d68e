import { useRef, useState } from "react";
import { complete_time, shape_time_text } from "./time_text";

export interface TimeFieldProps {
  label: string;
  /** The time as "HH:MM". */
  value: string;
  disabled?: boolean;
  /** Told each whole time the user types, once, as "HH:MM". */
  onChange: (value: string) => void;
  className?: string;
}

/**
 * A time of day typed as digits: "0828" or "8:28" enters 08:28. Half-typed times are never
 * reported, and leaving the field with one shows the stored time again.
 */
export function TimeField({ label, value, disabled = false, onChange, className }: TimeFieldProps) {
  // What the user is typing; null shows the stored value.
  const [draft, setDraft] = useState<string | null>(null);
  // A click that focuses the field must not undo the selection made on focus.
  const focusing = useRef(false);

  return (
    <input
      type="text"
      inputMode="numeric"
      autoComplete="off"
      spellCheck={false}
      placeholder="HH:MM"
      aria-label={label}
      value={draft ?? value}
      disabled={disabled}
      onMouseDown={(e) => {
        focusing.current = document.activeElement !== e.currentTarget;
      }}
      onMouseUp={(e) => {
        if (focusing.current) e.preventDefault();
        focusing.current = false;
      }}
      onFocus={(e) => {
        // Typing replaces the whole time rather than editing one digit of it.
        e.currentTarget.select();
      }}
      onChange={(e) => {
        const shaped = shape_time_text(e.target.value);
        const time = complete_time(shaped);
        setDraft(time ?? shaped);
        if (time !== null && time !== value) onChange(time);
      }}
      onKeyDown={(e) => {
        const field = e.currentTarget;
        const whole = field.value.replace(/\D/g, "").length >= 4;
        if (/^\d$/.test(e.key) && whole && field.selectionStart === field.selectionEnd) {
          // A digit typed into a whole time starts the next one.
          e.preventDefault();
          setDraft(e.key);
        } else if (e.key === "Enter" || e.key === "Escape") {
          setDraft(null);
          e.currentTarget.select();
        }
      }}
      onBlur={() => {
        setDraft(null);
      }}
      className={className}
    />
  );
}
