import type { ComponentType } from "react";
import { PlaceholderPage } from "./placeholders";

export { DashboardPage } from "./dashboard/DashboardPage";
export { InsightsPage } from "./insights/InsightsPage";
export { ProfilePage } from "./profile/ProfilePage";
export { ActivityPage } from "./activity/ActivityPage";

function placeholder(title: string): ComponentType {
  const Page = () => <PlaceholderPage title={title} />;
  Page.displayName = `${title.replace(/\s/g, "")}Page`;
  return Page;
}

export const AgentPage = placeholder("Agent");
export { SystemPage } from "./system/SystemPage";
export { BatteryPage } from "./battery/BatteryPage";
export const SettingsPage = placeholder("Settings");
export { CleaningPage } from "./cleaning";
export { AppsPage } from "./apps/AppsPage";
