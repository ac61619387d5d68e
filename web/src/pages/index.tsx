import type { ComponentType } from "react";
import { PlaceholderPage } from "./placeholders";

export { DashboardPage } from "./dashboard/DashboardPage";
export { InsightsPage } from "./insights/InsightsPage";
export { ProfilePage } from "./profile/ProfilePage";

function placeholder(title: string): ComponentType {
  const Page = () => <PlaceholderPage title={title} />;
  Page.displayName = `${title.replace(/\s/g, "")}Page`;
  return Page;
}

export const AgentPage = placeholder("Agent");
export const CleaningPage = placeholder("Cleaning");
export const ActivityPage = placeholder("Activity");
export const SystemPage = placeholder("System");
export const BatteryPage = placeholder("Battery");
export const AppsPage = placeholder("Apps");
export const SettingsPage = placeholder("Settings");
