import { ChevronDown, X } from "lucide-react";
import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { class_names } from "../class_names";
import { filter_options } from "./select_filter";

export interface SearchableSelectProps {
  value: string;
  onChange: (value: string) => void;
  options: readonly string[];
  placeholder?: string;
  /** The look of the closed control and of the typing field. */
  inputClassName?: string;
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
  inputClassName,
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
      <div ref={root} className="relative">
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
          className={class_names(inputClassName, "box-border w-full pr-9")}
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
          className="absolute top-1/2 right-2 flex -translate-y-1/2 cursor-pointer rounded-[6px] border-0 bg-white/10 p-1 text-white/70"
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
    <div ref={root} className="relative">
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
        className={class_names(inputClassName, "box-border flex cursor-pointer items-center gap-2")}
      >
        <span className={class_names("min-w-0 flex-1 truncate", value === "" && "text-white/45")}>
          {value === "" ? placeholder : renderLabel(value)}
        </span>
        <ChevronDown size={16} className={class_names("shrink-0", open && "rotate-180")} />
      </div>
      {open && (
        <div className="absolute top-[calc(100%+4px)] right-0 left-0 z-[60] flex max-h-[280px] flex-col overflow-hidden rounded-[12px] border border-white/15 bg-navy text-[14px] text-white shadow-[0_8px_32px_rgba(0,0,0,0.4)]">
          {searchable && (
            <div className="border-b border-white/8 p-2">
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
                className="box-border w-full rounded-[8px] border border-white/15 bg-white/6 px-2.5 py-2 text-white outline-none"
              />
            </div>
          )}
          <div id={list_id} role="listbox" className="flex-1 overflow-y-auto">
            {shown.length === 0 ? (
              <div className="px-[14px] py-2.5 text-white/50 italic">No matches</div>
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
                    className={class_names(
                      "cursor-pointer px-[14px] py-2.5",
                      selected && "font-bold text-[#2ee88a]",
                      active === i && "bg-[rgba(46,232,138,0.15)]",
                    )}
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
              className={class_names(
                "cursor-pointer border-t border-white/8 px-[14px] py-2.5 text-[#facc15] italic",
                active === shown.length && "bg-[rgba(250,204,21,0.12)]",
              )}
            >
              + {otherLabel}
            </div>
          )}
        </div>
      )}
    </div>
  );
}
