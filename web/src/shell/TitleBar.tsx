import { Minus, Square, X } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { current_window, drag_region_attribute } from "./bridge";
import { close_window, minimize_window, report_window_failure } from "./window_buttons";

/**
 * A window button. Its highlight follows the pointer in script rather than by :hover: a window
 * hidden or minimised under the pointer gets no leave event, so a :hover highlight would still
 * show when the window comes back.
 */
export function WindowButton({
  label,
  danger = false,
  onClick,
  children,
}: {
  label: string;
  danger?: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  const [hovered, setHovered] = useState(false);
  useEffect(() => {
    if (!hovered) return;
    const off = () => {
      setHovered(false);
    };
    window.addEventListener("blur", off);
    document.addEventListener("visibilitychange", off);
    return () => {
      window.removeEventListener("blur", off);
      document.removeEventListener("visibilitychange", off);
    };
  }, [hovered]);
  const on = () => {
    setHovered(true);
  };
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onPointerEnter={on}
      onPointerMove={on}
      onPointerLeave={() => {
        setHovered(false);
      }}
      onClick={() => {
        // The window may hide or shrink away under the pointer now.
        setHovered(false);
        onClick();
      }}
      className={
        "flex size-8 items-center justify-center rounded-md text-white transition-all duration-200 " +
        (!hovered
          ? "opacity-80"
          : "scale-115 opacity-100 " + (danger ? "bg-[rgba(239,68,68,0.9)]" : "bg-white/20"))
      }
    >
      {children}
    </button>
  );
}

/** The main window's own title bar: logo, name, title and the window buttons. */
export function TitleBar() {
  const maximize = () => {
    current_window
      .is_maximized()
      .then((maximized) => (maximized ? current_window.unmaximize() : current_window.maximize()))
      .catch(report_window_failure("Maximize"));
  };
  return (
    <header
      {...{ [drag_region_attribute]: "" }}
      data-testid="title-bar"
      style={{
        position: "fixed",
        top: 0,
        left: 0,
        right: 0,
        height: 48,
        zIndex: 100,
        background: "#0b1437",
        padding: "0 8px 0 16px",
        display: "flex",
        alignItems: "center",
        userSelect: "none",
      }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, pointerEvents: "none" }}>
        <img src="/tovra-logo-color-32.png" alt="" width={24} height={24} draggable={false} />
        <span style={{ fontSize: 17, fontWeight: 600, color: "white", letterSpacing: "0.3px" }}>
          Tovra
        </span>
      </div>
      <div
        style={{
          position: "absolute",
          left: "50%",
          transform: "translateX(-50%)",
          fontSize: 13,
          fontWeight: 600,
          color: "rgba(255,255,255,0.9)",
          pointerEvents: "none",
        }}
      >
        Your Carbolux
      </div>
      <div
        style={{ marginLeft: "auto", display: "flex", gap: 4 }}
        onMouseDown={(e) => {
          e.stopPropagation();
        }}
      >
        <WindowButton label="Minimize" onClick={minimize_window}>
          <Minus size={16} />
        </WindowButton>
        <WindowButton label="Maximize" onClick={maximize}>
          <Square size={14} />
        </WindowButton>
        <WindowButton label="Close" danger onClick={close_window}>
          <X size={16} />
        </WindowButton>
      </div>
    </header>
  );
}
