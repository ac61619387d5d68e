import type { ComponentType } from "react";
import { PlaceholderPage } from "./placeholders";

export { ActivityPage } from "./activity/ActivityPage";

function placeholder(title: string): ComponentType {
  const Page = () => <PlaceholderPage title={title} />;
  Page.displayName = `${title.replace(/\s/g, "")}Page`;
  return Page;
}

export const DashboardPage = placeholder("Dashboard");
export const AgentPage = placeholder("Agent");
export { SystemPage } from "./system/SystemPage";
export { BatteryPage } from "./battery/BatteryPage";
export const InsightsPage = placeholder("Insights");
export const SettingsPage = placeholder("Settings");
export const ProfilePage = placeholder("Profile");
export { CleaningPage } from "./cleaning";
export { AppsPage } from "./apps/AppsPage";
