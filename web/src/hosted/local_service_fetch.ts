// How the pages reach the local account service (the stand-in on loopback; a hosted service on
// the network is checked by its certificate and fetched as it is).
// - The pages send the user's address and password there, and any local program could hold its
//   port instead. So before anything is sent, the service must answer a fresh challenge with the
//   proof only this user's own service can give; the host, which can read the service's private
//   secret, says what the proof must be.
// - Every local program looks alike to that service, so strangers' wrong guesses would lock the
//   owner out. Each sign-in shows the device mark the service gave this window's earlier
//   sign-ins to that address, which has its own allowance of failures.
import { host } from "../shell/host_commands";

/** What the service on `address` ("host:port") must answer to `challenge`. */
export type Prover = (address: string, challenge: string) => Promise<string>;

export const host_prover: Prover = (address, challenge) =>
  host.prove_account_service({ address, challenge });

// A proof holds this long, so a burst of requests costs one round trip.
const proof_holds_ms = 5000;

// Shown instead of sending anything to a service that failed its proof.
const refusal_start = "Nothing was sent to the account service: ";
const held_by_another = (port: string) =>
  `${refusal_start}port ${port} on this computer is held by another program. Close that program, or restart Tovra.`;
const not_checked = (reason: string) => `${refusal_start}it could not be checked (${reason}).`;

/** Whether a failed request's text says the service was not proven and nothing was sent. */
export function is_unproven_service_text(text: string): boolean {
  return text.startsWith(refusal_start);
}

export function is_loopback_url(url: string): boolean {
  const host = new URL(url).hostname;
  return host === "localhost" || host === "[::1]" || /^127\.\d+\.\d+\.\d+$/.test(host);
}

function fresh_challenge(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(24));
  return btoa(String.fromCharCode(...bytes))
    .replaceAll("+", "-")
    .replaceAll("/", "_")
    .replaceAll("=", "");
}

/**
 * A fetch that reaches a loopback service only once it has proved itself; any other service is
 * fetched as it is.
 */
export function proving_fetch(
  service_url: string,
  prove: Prover,
  base: typeof fetch = (...args) => fetch(...args),
): typeof fetch {
  if (!is_loopback_url(service_url)) return base;
  const service = new URL(service_url);
  const port = service.port || (service.protocol === "https:" ? "443" : "80");
  const address = `${service.hostname}:${port}`;
  let proven_at = Number.NEGATIVE_INFINITY;
  let proving: Promise<void> | null = null;

  async function check(): Promise<void> {
    const challenge = fresh_challenge();
    const answer = await base(`${service.origin}/auth/v1/health?challenge=${challenge}`);
    const body: unknown = answer.ok ? await answer.json().catch(() => null) : null;
    const proof = (body as { proof?: unknown } | null)?.proof;
    let expected: string;
    try {
      expected = await prove(address, challenge);
    } catch (e) {
      throw new Error(not_checked(e instanceof Error ? e.message : String(e)), { cause: e });
    }
    if (typeof proof !== "string" || proof !== expected) throw new Error(held_by_another(port));
    proven_at = performance.now();
  }

  return async (input, init) => {
    if (performance.now() - proven_at > proof_holds_ms) {
      proving ??= check().finally(() => {
        proving = null;
      });
      await proving;
    }
    return base(input, init);
  };
}

const device_marks_key = "tovra:signInDevices";
const password_grant = /\/auth\/v1\/token\?grant_type=password$/;

function stored_marks(): Record<string, string> {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(device_marks_key) ?? "{}");
    return typeof parsed === "object" && parsed !== null && !Array.isArray(parsed)
      ? (parsed as Record<string, string>)
      : {};
  } catch {
    return {};
  }
}

function request_email(init: RequestInit | undefined): string | null {
  if (typeof init?.body !== "string") return null;
  try {
    const email = (JSON.parse(init.body) as { email?: unknown }).email;
    return typeof email === "string" ? email.trim().toLowerCase() : null;
  } catch {
    return null;
  }
}

/** A fetch that shows and keeps the device marks of password sign-ins. */
export function device_marking_fetch(base: typeof fetch): typeof fetch {
  return async (input, init) => {
    const url = input instanceof Request ? input.url : String(input);
    const email = password_grant.test(url) ? request_email(init) : null;
    if (email === null) return base(input, init);
    const mark = stored_marks()[email];
    const headers = new Headers(init?.headers);
    if (mark !== undefined) headers.set("X-Tovra-Device", mark);
    const answer = await base(input, { ...init, headers });
    const given = answer.headers.get("X-Tovra-Device");
    if (answer.ok && given !== null && given !== mark) {
      localStorage.setItem(device_marks_key, JSON.stringify({ ...stored_marks(), [email]: given }));
    }
    return answer;
  };
}

/** The fetch of the window's client for the service at `service_url`. */
export function service_fetch(service_url: string, prove: Prover): typeof fetch {
  if (!is_loopback_url(service_url)) return (...args) => fetch(...args);
  return device_marking_fetch(proving_fetch(service_url, prove));
}
