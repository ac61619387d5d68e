// The wizard's copy of the name and country to the user's `profiles` row. It never holds up
// the hand-over and is never retried; the profile page's "Save" writes the same columns.
import { current_user, upsert_profile } from "../../hosted";
import { country_code_of, own_names, type OnboardingData } from "../../household/onboarding_model";

export async function sync_onboarding_profile(record: OnboardingData): Promise<void> {
  try {
    const { user } = await current_user();
    if (user === null) return;
    // Names entered under another account (the session changed meanwhile) stay out of the row.
    const names = record.namesAccountId === user.id ? own_names(record, user.id) : null;
    // A refusal by the service is not the user's business here; the row is written again
    // by the profile page.
    await upsert_profile({
      id: user.id,
      ...(names && {
        first_name: names.firstName,
        last_name: names.lastName,
        full_name: names.fullName,
      }),
      country: country_code_of(record.location.country),
    });
  } catch (error) {
    console.error("[Onboarding] profile sync failed:", error);
  }
}
