// Copies the profile page's name and country to the user's `profiles` row.
import { current_user } from "./auth";
import { describe_hosted_error, upsert_profile, type ProfileRow } from "./tables";

export interface ProfileFields {
  /** The account the names belong to: they go into that account's row only. */
  accountId: string;
  firstName: string;
  lastName: string;
  fullName: string;
  /** The country's code, a name the code table lacks as it stands, or "" for none. */
  country: string;
}

export type ProfileSyncOutcome = { ok: true } | { ok: false; detail: string };

export const no_authenticated_email = "no authenticated email";
const user_query_error_reason = "the user query answered with an error";

function thrown_text(e: unknown): string {
  if (e instanceof Error) return e.message;
  return String(e);
}

/**
 * Writes the row {id, email, names, country} with conflict key "id"; the names only when they
 * belong to the signed-in user. Skipped (and reported failed with "no authenticated email")
 * without a user or an e-mail address; a refusal is reported with the service's code, message,
 * details and hint.
 */
export async function sync_profile(fields: ProfileFields): Promise<ProfileSyncOutcome> {
  let reason = "";
  let user_id = "";
  let email = "";
  try {
    const { user, error } = await current_user();
    if (error) reason = error.message || user_query_error_reason;
    if (user) {
      user_id = user.id;
      email = user.email ?? "";
    }
  } catch (e) {
    reason = thrown_text(e);
  }

  if (user_id === "" || email === "") {
    // The address itself is never logged, only whether there was one.
    console.warn("[Profile] Portal sync skipped:", {
      reason: reason || null,
      userId: user_id || null,
      hasEmail: email !== "",
    });
    return {
      ok: false,
      detail: reason ? `${no_authenticated_email} (${reason})` : no_authenticated_email,
    };
  }

  const row: ProfileRow = {
    id: user_id,
    email,
    ...(fields.accountId === user_id && {
      first_name: fields.firstName,
      last_name: fields.lastName,
      full_name: fields.fullName,
    }),
    country: fields.country,
  };
  console.info("[Profile] Syncing profile row for user", user_id);
  try {
    const { error } = await upsert_profile(row);
    if (error) {
      console.error("[Profile] Portal sync failed:", {
        message: error.message,
        details: error.details,
        hint: error.hint,
        code: error.code,
        userId: user_id,
      });
      return { ok: false, detail: describe_hosted_error(error) };
    }
  } catch (e) {
    console.error("[Profile] Portal sync threw:", thrown_text(e));
    return { ok: false, detail: thrown_text(e) };
  }
  return { ok: true };
}
