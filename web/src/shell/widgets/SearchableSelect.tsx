import { ChevronDown, X } from "lucide-react";
import {
  useEffect,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent,
  type ReactNode,
} from "react";
import { filter_options } from "./select_filter";

export interface SearchableSelectProps {
  value: string;
  onChange: (value: string) => void;
  options: readonly string[];
  placeholder?: string;
  inputStyle?: CSSProperties;
  renderLabel?: (value: string) => ReactNode;
  renderOption?: (option: string) => ReactNode;
  searchable?: boolean;
  allowOther?: boolean;
  otherLabel?: string;
  searchPlaceholder?: string;
  customPlaceholder?: string;
}

const identity = (v: string): ReactNode => v;

/** A drop-down choice that can filter its list and take a value the user types in. */
export function SearchableSelect({
  value,
  onChange,
  options,
  placeholder = "Select…",
  inputStyle,
  renderLabel = identity,
  renderOption,
  searchable = false,
  allowOther = false,
  otherLabel = "Other (specify)",
  searchPlaceholder = "Search…",
  customPlaceholder = "Type a custom value…",
}: SearchableSelectProps) {
  const [open, setOpen] = useState(false);
  const [hovered, setHovered] = useState<number | null>(null);
  const [search, setSearch] = useState("");
  const [typing, setTyping] = useState(
    () => allowOther && value !== "" && !options.includes(value),
  );
  const root = useRef<HTMLDivElement>(null);
  const search_field = useRef<HTMLInputElement>(null);
  const typing_field = useRef<HTMLInputElement>(null);
  // The value this control itself last reported, to tell its own changes from the page's.
  const [own_value, setOwnValue] = useState<string | null>(null);
  const [seen, setSeen] = useState({ value, options });

  const report = (next: string) => {
    setOwnValue(next);
    onChange(next);
  };

  // Typing mode ends when the value becomes one of the options, or when the page empties it.
  // Entering typing mode reports the empty text itself, which must not end it at once.
  if (seen.value !== value || seen.options !== options) {
    setSeen({ value, options });
    if (typing && (options.includes(value) || (value === "" && own_value !== ""))) {
      setTyping(false);
    }
  }

  const close = () => {
    setOpen(false);
    setSearch("");
    setHovered(null);
  };

  useEffect(() => {
    if (!open) return;
    const on_press = (e: MouseEvent) => {
      if (root.current !== null && e.target instanceof Node && !root.current.contains(e.target))
        close();
    };
    document.addEventListener("mousedown", on_press);
    let frame = 0;
    if (searchable) {
      frame = requestAnimationFrame(() => {
        search_field.current?.focus();
      });
    }
    return () => {
      document.removeEventListener("mousedown", on_press);
      cancelAnimationFrame(frame);
    };
  }, [open, searchable]);

  if (typing) {
    return (
      <div ref={root} style={{ position: "relative" }}>
        <input
          ref={typing_field}
          type="text"
          value={value}
          placeholder={customPlaceholder}
          autoComplete="off"
          spellCheck={false}
          onChange={(e) => {
            report(e.target.value);
          }}
          style={{ ...inputStyle, width: "100%", paddingRight: 36, boxSizing: "border-box" }}
        />
        <button
          type="button"
          title="Back to list"
          aria-label="Back to list"
          onMouseDown={(e) => {
            e.preventDefault();
            setTyping(false);
            report("");
          }}
          style={{
            position: "absolute",
            right: 8,
            top: "50%",
            transform: "translateY(-50%)",
            display: "flex",
            padding: 4,
            border: "none",
            borderRadius: 6,
            background: "rgba(255,255,255,0.1)",
            color: "rgba(255,255,255,0.7)",
            cursor: "pointer",
          }}
        >
          <X size={14} />
        </button>
      </div>
    );
  }

  const shown = searchable ? filter_options(options, search) : [...options];
  const write_option = renderOption ?? renderLabel;
  const toggle = () => {
    if (open) close();
    else setOpen(true);
  };
  const on_key = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      toggle();
    } else if (e.key === "Escape") {
      close();
    }
  };

  return (
    <div ref={root} style={{ position: "relative" }}>
      <div
        role="button"
        tabIndex={0}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={toggle}
        onKeyDown={on_key}
        style={{
          ...inputStyle,
          display: "flex",
          alignItems: "center",
          gap: 8,
          cursor: "pointer",
          boxSizing: "border-box",
        }}
      >
        <span
          style={{
            flex: 1,
            minWidth: 0,
            overflow: "hidden",
            textOverflow: "ellipsis",
            whiteSpace: "nowrap",
            color: value === "" ? "rgba(255,255,255,0.45)" : undefined,
          }}
        >
          {value === "" ? placeholder : renderLabel(value)}
        </span>
        <ChevronDown
          size={16}
          style={{ flexShrink: 0, transform: open ? "rotate(180deg)" : undefined }}
        />
      </div>
      {open && (
        <div
          style={{
            position: "absolute",
            top: "calc(100% + 4px)",
            left: 0,
            right: 0,
            zIndex: 60,
            maxHeight: 280,
            display: "flex",
            flexDirection: "column",
            background: "#0b1437",
            border: "1px solid rgba(255,255,255,0.15)",
            borderRadius: 12,
            boxShadow: "0 8px 32px rgba(0,0,0,0.4)",
            overflow: "hidden",
            color: "white",
            fontSize: 14,
          }}
        >
          {searchable && (
            <div style={{ padding: 8, borderBottom: "1px solid rgba(255,255,255,0.08)" }}>
              <input
                ref={search_field}
                type="text"
                value={search}
                placeholder={searchPlaceholder}
                autoComplete="off"
                spellCheck={false}
                onChange={(e) => {
                  setSearch(e.target.value);
                }}
                onKeyDown={(e) => {
                  if (e.key === "Escape") close();
                }}
                style={{
                  width: "100%",
                  boxSizing: "border-box",
                  padding: "8px 10px",
                  borderRadius: 8,
                  border: "1px solid rgba(255,255,255,0.15)",
                  background: "rgba(255,255,255,0.06)",
                  color: "white",
                  outline: "none",
                }}
              />
            </div>
          )}
          <div role="listbox" style={{ overflowY: "auto", flex: 1 }}>
            {shown.length === 0 ? (
              <div
                style={{
                  padding: "10px 14px",
                  fontStyle: "italic",
                  color: "rgba(255,255,255,0.5)",
                }}
              >
                No matches
              </div>
            ) : (
              shown.map((option, i) => {
                const selected = option === value;
                return (
                  <div
                    key={option}
                    role="option"
                    aria-selected={selected}
                    onMouseEnter={() => {
                      setHovered(i);
                    }}
                    onMouseLeave={() => {
                      setHovered((h) => (h === i ? null : h));
                    }}
                    onMouseDown={(e) => {
                      e.preventDefault();
                      report(option);
                      close();
                    }}
                    style={{
                      padding: "10px 14px",
                      cursor: "pointer",
                      color: selected ? "#2EE88A" : undefined,
                      fontWeight: selected ? 700 : undefined,
                      background: hovered === i ? "rgba(46,232,138,0.15)" : undefined,
                    }}
                  >
                    {write_option(option)}
                  </div>
                );
              })
            )}
          </div>
          {allowOther && (
            <div
              role="button"
              data-custom-entry=""
              onMouseDown={(e) => {
                e.preventDefault();
                setTyping(true);
                close();
                report("");
                requestAnimationFrame(() => {
                  typing_field.current?.focus();
                });
              }}
              className="hover:bg-[rgba(250,204,21,0.12)]"
              style={{
                padding: "10px 14px",
                borderTop: "1px solid rgba(255,255,255,0.08)",
                color: "#facc15",
                fontStyle: "italic",
                cursor: "pointer",
              }}
            >
              + {otherLabel}
            </div>
          )}
        </div>
      )}
    </div>
  );
}
