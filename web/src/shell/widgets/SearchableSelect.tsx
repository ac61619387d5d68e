import { ChevronDown, X } from "lucide-react";
import {
  useEffect,
  useId,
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
  // The highlighted row, moved by the pointer and by the arrow keys; the custom entry row
  // comes after the options.
  const [active, setActive] = useState<number | null>(null);
  const [search, setSearch] = useState("");
  const [typing, setTyping] = useState(
    () => allowOther && value !== "" && !options.includes(value),
  );
  const root = useRef<HTMLDivElement>(null);
  const search_field = useRef<HTMLInputElement>(null);
  const control = useRef<HTMLDivElement>(null);
  const list_id = useId();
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
    setActive(null);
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

  useEffect(() => {
    if (!open || active === null) return;
    document.getElementById(`${list_id}-${String(active)}`)?.scrollIntoView({ block: "nearest" });
  }, [open, active, list_id]);

  const enter_typing = () => {
    setTyping(true);
    close();
    report("");
    requestAnimationFrame(() => {
      typing_field.current?.focus();
    });
  };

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
  const rows = shown.length + (allowOther ? 1 : 0);
  const choose = (row: number, by_key: boolean) => {
    const option = shown.at(row);
    if (option === undefined) {
      enter_typing();
      return;
    }
    report(option);
    close();
    // The search field goes with the panel; the keyboard stays on the control.
    if (by_key) control.current?.focus();
  };
  const open_at = (row: number) => {
    setOpen(true);
    setActive(rows === 0 ? null : row);
  };
  // Keys as in any combo box, from the closed control or from the search field.
  const on_key = (e: KeyboardEvent<HTMLElement>, in_search: boolean) => {
    const selected = shown.indexOf(value);
    switch (e.key) {
      case "ArrowDown":
        e.preventDefault();
        if (!open) open_at(selected >= 0 ? selected : 0);
        else if (rows > 0) setActive(active === null ? 0 : Math.min(active + 1, rows - 1));
        break;
      case "ArrowUp":
        e.preventDefault();
        if (!open) open_at(selected >= 0 ? selected : rows - 1);
        else if (rows > 0) setActive(active === null ? rows - 1 : Math.max(active - 1, 0));
        break;
      case "Home":
      case "End":
        if (!open || rows === 0) break;
        e.preventDefault();
        setActive(e.key === "Home" ? 0 : rows - 1);
        break;
      case "Enter":
        e.preventDefault();
        if (open && active !== null) choose(active, true);
        else if (!in_search) toggle();
        break;
      case " ":
        if (in_search) break;
        e.preventDefault();
        toggle();
        break;
      case "Escape":
        if (open) e.preventDefault();
        close();
        if (in_search) control.current?.focus();
        break;
      case "Tab":
        close();
        break;
    }
  };

  return (
    <div ref={root} style={{ position: "relative" }}>
      <div
        ref={control}
        role="button"
        tabIndex={0}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? list_id : undefined}
        aria-activedescendant={
          open && !searchable && active !== null ? `${list_id}-${String(active)}` : undefined
        }
        onClick={toggle}
        onKeyDown={(e) => {
          on_key(e, false);
        }}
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
                role="combobox"
                aria-expanded
                aria-controls={list_id}
                aria-autocomplete="list"
                aria-activedescendant={active !== null ? `${list_id}-${String(active)}` : undefined}
                onChange={(e) => {
                  const text = e.target.value;
                  setSearch(text);
                  // A search puts the first match under Enter.
                  const matches = filter_options(options, text).length;
                  setActive(text.trim() === "" || matches === 0 ? null : 0);
                }}
                onKeyDown={(e) => {
                  on_key(e, true);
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
          <div id={list_id} role="listbox" style={{ overflowY: "auto", flex: 1 }}>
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
                    id={`${list_id}-${String(i)}`}
                    role="option"
                    aria-selected={selected}
                    data-active={active === i ? "" : undefined}
                    onMouseEnter={() => {
                      setActive(i);
                    }}
                    onMouseLeave={() => {
                      setActive((h) => (h === i ? null : h));
                    }}
                    onMouseDown={(e) => {
                      e.preventDefault();
                      choose(i, false);
                    }}
                    style={{
                      padding: "10px 14px",
                      cursor: "pointer",
                      color: selected ? "#2EE88A" : undefined,
                      fontWeight: selected ? 700 : undefined,
                      background: active === i ? "rgba(46,232,138,0.15)" : undefined,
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
              id={`${list_id}-${String(shown.length)}`}
              role="button"
              data-custom-entry=""
              data-active={active === shown.length ? "" : undefined}
              onMouseEnter={() => {
                setActive(shown.length);
              }}
              onMouseLeave={() => {
                setActive((h) => (h === shown.length ? null : h));
              }}
              onMouseDown={(e) => {
                e.preventDefault();
                enter_typing();
              }}
              style={{
                padding: "10px 14px",
                background: active === shown.length ? "rgba(250,204,21,0.12)" : undefined,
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
