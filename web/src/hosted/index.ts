// The pages' side of the hosted account service. Only the main window imports this;
// the popup never creates a client.
export * from "./settings";
export { hosted_client, hosted_settings } from "./client";
export * from "./auth";
export * from "./dates";
export * from "./tables";
export * from "./savings_records";
export * from "./daily_stats";
export * from "./profile_sync";
