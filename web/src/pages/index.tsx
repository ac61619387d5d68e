export { DashboardPage } from "./dashboard/DashboardPage";
export { InsightsPage } from "./insights/InsightsPage";
export { ProfilePage } from "./profile/ProfilePage";
export { ActivityPage } from "./activity/ActivityPage";

export { AgentPage } from "./agent/AgentPage";
export { SystemPage } from "./system/SystemPage";
export { BatteryPage } from "./battery/BatteryPage";
export { SettingsPage } from "./settings/SettingsPage";
export { CleaningPage } from "./cleaning";
export { AppsPage } from "./apps/AppsPage";
