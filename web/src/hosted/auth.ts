// The sign-in operations the pages use, over the window's one client.
import {
  isAuthRetryableFetchError,
  type AuthError,
  type Session,
  type User,
} from "@supabase/supabase-js";
import { hosted_client } from "./client";
import { is_unproven_service_text } from "./local_service_fetch";

/** The service's own refusal of a wrong password or an unknown address. */
export const invalid_login_credentials = "Invalid login credentials";

/** An error answer of the service, as the pages show or log it. */
export interface HostedError {
  message: string;
  code?: string;
  details?: string;
  hint?: string;
}

function hosted_error(error: { message: string; code?: unknown }): HostedError {
  const out: HostedError = { message: error.message };
  if (typeof error.code === "string") out.code = error.code;
  return out;
}

/**
 * The stored session, renewed first when its token is about to expire; null when there
 * is none or it cannot be restored (signed out either way).
 */
export async function restore_session(): Promise<Session | null> {
  const { data, error } = await hosted_client().auth.getSession();
  if (error) return null;
  return data.session;
}

/** The id of the account whose session is stored, or "" when there is none (no round trip). */
export async function session_account_id(): Promise<string> {
  return (await restore_session())?.user.id ?? "";
}

/** Asks the service who the stored session belongs to. */
export async function current_user(): Promise<{ user: User | null; error: HostedError | null }> {
  const { data, error } = await hosted_client().auth.getUser();
  // Having no session at all is "no user", not a failure worth a reason.
  if (error) {
    return error.name === "AuthSessionMissingError"
      ? { user: null, error: null }
      : { user: null, error: hosted_error(error) };
  }
  return { user: data.user, error: null };
}

// The service's answer as an error, or a throw when the request never got one. A local service
// that failed its proof is said as such: the page shows why nothing was sent.
function answered({ error }: { error: AuthError | null }): { error: HostedError | null } {
  if (error && isAuthRetryableFetchError(error) && !is_unproven_service_text(error.message)) {
    throw error;
  }
  return { error: error ? hosted_error(error) : null };
}

/**
 * Password sign-in. An answer of the service comes back as `error` (its message
 * unchanged); a request that never got an answer throws, so the page can say that the
 * attempt failed unexpectedly.
 */
export async function sign_in_with_password(
  email: string,
  password: string,
): Promise<{ error: HostedError | null }> {
  return answered(await hosted_client().auth.signInWithPassword({ email, password }));
}

/** Sign-up with e-mail and password only; the service sends its own verification. */
export async function sign_up_with_password(
  email: string,
  password: string,
): Promise<{ error: HostedError | null }> {
  return answered(await hosted_client().auth.signUp({ email, password }));
}

/** How long a log-out waits for the service before it goes on without it. */
export const sign_out_wait_ms = 5000;

// The client's own removal of the stored session. The client drops it only after the service
// has ended the session, but a log-out must never leave the user signed in on this machine.
interface SessionRemoval {
  _removeSession(): Promise<void>;
}

function thrown_text(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/**
 * Ends the session at the service and removes it from local storage. The stored session goes
 * whatever the service answers: a refusal, a failed request, or no answer within
 * `sign_out_wait_ms`; the service's failure is still returned.
 */
export async function sign_out(): Promise<{ error: HostedError | null }> {
  const auth = hosted_client().auth;
  let error: HostedError | null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const no_answer = new Promise<never>((_, fail) => {
    timer = setTimeout(() => {
      fail(new Error("The account service did not answer the sign-out"));
    }, sign_out_wait_ms);
  });
  try {
    const answer = await Promise.race([auth.signOut(), no_answer]);
    error = answer.error ? hosted_error(answer.error) : null;
  } catch (e) {
    error = { message: thrown_text(e) };
  } finally {
    clearTimeout(timer);
  }
  if (error !== null) await (auth as unknown as SessionRemoval)._removeSession();
  return { error };
}
