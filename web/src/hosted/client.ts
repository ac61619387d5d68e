// The one hosted-service client of a window. It is created on first use, never at
// module load: two auto-refreshing clients on one stored session race to renew it and
// the service revokes the loser's refresh token, so the popup (which shares local
// storage but never calls the service) must not create one.
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { host_prover, service_fetch, type Prover } from "./local_service_fetch";
import { build_time_settings, type HostedSettings } from "./settings";

let client: SupabaseClient | null = null;
let settings_override: HostedSettings | null = null;
let prover: Prover = host_prover;

/** The window's client, created with the default options on the first call. */
export function hosted_client(): SupabaseClient {
  if (client === null) {
    const settings = settings_override ?? build_time_settings();
    client = createClient(settings.url, settings.publicKey, {
      global: { fetch: service_fetch(settings.url, prover) },
    });
  }
  return client;
}

/** The settings the client is (or will be) created with. */
export function hosted_settings(): HostedSettings {
  return settings_override ?? build_time_settings();
}

/**
 * Tests only: points the next client at another service, whose proofs `prove` knows, and drops
 * the current one (its auto-refresh is stopped so it cannot renew the shared session behind the
 * new one).
 */
export function reset_hosted_client(
  settings: HostedSettings | null = null,
  prove: Prover = host_prover,
): void {
  if (client !== null) void client.auth.stopAutoRefresh();
  client = null;
  settings_override = settings;
  prover = prove;
}
