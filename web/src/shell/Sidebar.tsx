import { ChevronDown, LogOut, Settings, User } from "lucide-react";
import { useState } from "react";
import { sidebar_entries } from "./tabs";

export interface SidebarProps {
  tab: string;
  onSelect: (tab: string) => void;
  onLogout: () => void;
}

const menu_item =
  "flex w-full items-center gap-3 text-left transition-colors hover:bg-white/8 [&_svg]:text-white/50";

export function Sidebar({ tab, onSelect, onLogout }: SidebarProps) {
  const [menu_open, setMenuOpen] = useState(false);
  return (
    <nav
      aria-label="Main"
      style={{
        width: 224,
        flexShrink: 0,
        background: "#0b1437",
        display: "flex",
        flexDirection: "column",
        height: "100%",
      }}
    >
      <ul
        style={{
          marginTop: 12,
          padding: "0 12px",
          display: "flex",
          flexDirection: "column",
          gap: 2,
        }}
      >
        {sidebar_entries.map(({ id, label, icon: Icon }) => {
          const selected = id === tab;
          return (
            <li key={id}>
              <button
                type="button"
                aria-current={selected ? "page" : undefined}
                onClick={() => {
                  onSelect(id);
                }}
                className={
                  "flex w-full items-center gap-3 transition-colors " +
                  (selected ? "" : "hover:bg-white/4")
                }
                style={{
                  padding: "10px 16px",
                  borderRadius: 12,
                  borderLeft: `3px solid ${selected ? "#1ECB77" : "transparent"}`,
                  background: selected ? "rgba(255,255,255,0.08)" : undefined,
                  color: selected ? "white" : "rgba(255,255,255,0.7)",
                  fontSize: 14,
                  fontWeight: 500,
                }}
              >
                <Icon size={20} color={selected ? "#1ECB77" : "rgba(255,255,255,0.5)"} />
                {label}
              </button>
            </li>
          );
        })}
      </ul>
      <div style={{ flex: 1 }} />
      <div style={{ position: "relative", padding: "0 12px 12px" }}>
        {menu_open && (
          <div
            role="menu"
            style={{
              position: "absolute",
              left: 12,
              right: 12,
              bottom: "calc(100% - 12px + 8px)",
              zIndex: 50,
              background: "rgba(11,20,55,0.95)",
              backdropFilter: "blur(20px)",
              border: "1px solid rgba(255,255,255,0.12)",
              borderRadius: 16,
              boxShadow: "0 8px 32px rgba(0,0,0,0.4)",
              overflow: "hidden",
              fontSize: 13,
              color: "white",
            }}
          >
            <button
              type="button"
              role="menuitem"
              className={menu_item}
              style={{ padding: "12px 16px" }}
              onClick={() => {
                onSelect("profile");
                setMenuOpen(false);
              }}
            >
              <User size={16} />
              Profile
            </button>
            <button
              type="button"
              role="menuitem"
              className={menu_item}
              style={{ padding: "12px 16px" }}
              onClick={() => {
                onSelect("settings");
                setMenuOpen(false);
              }}
            >
              <Settings size={16} />
              Settings
            </button>
            <div style={{ height: 1, background: "rgba(255,255,255,0.08)" }} />
            <button
              type="button"
              role="menuitem"
              className="flex w-full items-center gap-3 text-left hover:bg-[rgba(239,68,68,0.1)]"
              style={{ padding: "12px 16px", color: "#ef4444" }}
              onClick={() => {
                setMenuOpen(false);
                onLogout();
              }}
            >
              <LogOut size={16} />
              Log out
            </button>
          </div>
        )}
        <button
          type="button"
          aria-haspopup="menu"
          aria-expanded={menu_open}
          onClick={() => {
            setMenuOpen((open) => !open);
          }}
          className="flex w-full items-center gap-3 text-white"
          style={{
            padding: "8px 12px",
            background: "rgba(255,255,255,0.08)",
            border: "1px solid rgba(255,255,255,0.12)",
            borderRadius: 16,
            backdropFilter: "blur(20px)",
          }}
        >
          <span
            className="flex items-center justify-center"
            style={{ width: 32, height: 32, borderRadius: "50%", background: "#1ECB77" }}
          >
            <User size={18} color="#0b1437" />
          </span>
          <span style={{ flex: 1, textAlign: "left", fontSize: 13, fontWeight: 500 }}>
            My Account
          </span>
          <ChevronDown
            size={16}
            style={{
              transform: menu_open ? "rotate(180deg)" : "rotate(0deg)",
              transition: "transform 0.2s",
            }}
          />
        </button>
      </div>
    </nav>
  );
}
