// Where the hosted account service is. Both values come in at build time
// (VITE_HOSTED_SERVICE_URL, VITE_HOSTED_SERVICE_PUBLIC_KEY); without them the pages
// talk to the local account service the run command starts on loopback.

export interface HostedSettings {
  /** The service's origin, for example https://project.example.co or http://127.0.0.1:27630. */
  url: string;
  /** The public key for anonymous callers; it grants nothing beyond what the service allows them. */
  publicKey: string;
}

/** The local service's defaults; its own settings use the same two values. */
export const local_service_url = "http://127.0.0.1:27630";
export const local_service_public_key = "tovra-local-public-key";

function text_setting(value: unknown, fallback: string): string {
  return typeof value === "string" && value.trim() !== "" ? value.trim() : fallback;
}

export function build_time_settings(): HostedSettings {
  const env = import.meta.env;
  return {
    url: text_setting(env.VITE_HOSTED_SERVICE_URL, local_service_url),
    publicKey: text_setting(env.VITE_HOSTED_SERVICE_PUBLIC_KEY, local_service_public_key),
  };
}
