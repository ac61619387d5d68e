import {
  Activity,
  BatteryMedium,
  BookOpen,
  Bot,
  LayoutDashboard,
  LayoutGrid,
  Monitor,
  Sparkles,
  type LucideIcon,
} from "lucide-react";

/** The main window's tabs. Any other value shows the dashboard with no entry marked. */
export type TabId =
  | "dashboard"
  | "agent"
  | "clean"
  | "activity"
  | "system"
  | "battery"
  | "apps"
  | "insights"
  | "settings"
  | "profile";

export interface SidebarEntry {
  id: TabId;
  label: string;
  icon: LucideIcon;
}

export const sidebar_entries: readonly SidebarEntry[] = [
  { id: "dashboard", label: "Dashboard", icon: LayoutDashboard },
  { id: "agent", label: "Agent", icon: Bot },
  { id: "clean", label: "Cleaning", icon: Sparkles },
  { id: "activity", label: "Activity", icon: Activity },
  { id: "system", label: "System", icon: Monitor },
  { id: "battery", label: "Battery", icon: BatteryMedium },
  { id: "apps", label: "Apps", icon: LayoutGrid },
  { id: "insights", label: "Insights", icon: BookOpen },
];
