// The user's savings history: one row per saving, and the reset that deletes them all.
import { saving_description, type CarbonSaving } from "../model/savings";
import { dispatch_window_event, window_events } from "../shell/window_events";
import { current_user } from "./auth";
import { utc_date_text } from "./dates";
import { delete_carbon_savings, insert_carbon_saving } from "./tables";

export const not_authenticated = "Not authenticated";

/**
 * Stores one saving for the signed-in user and announces it with "tovra:carbonSaved".
 * Without a user nothing happens. The event is sent only when the row was stored, so the
 * toast never reports a saving the service refused.
 */
export async function record_carbon_saving(
  saving: CarbonSaving,
  now: Date = new Date(),
): Promise<void> {
  const { user } = await current_user();
  if (!user) return;
  const { error } = await insert_carbon_saving({
    user_id: user.id,
    date: utc_date_text(now),
    source: saving.source,
    co2_grams_saved: saving.co2GramsSaved,
    description: saving_description(saving),
    created_at: now.toISOString(),
  });
  if (error) {
    console.warn("[Savings] The saving was not stored:", error.code ?? "", error.message);
    return;
  }
  const detail: { co2Grams: number; mbFreed?: number; source: string } = {
    co2Grams: saving.co2GramsSaved,
    source: saving.source,
  };
  if (saving.mbFreed !== undefined) detail.mbFreed = saving.mbFreed;
  dispatch_window_event(window_events.carbonSaved, detail);
}

/**
 * Deletes all of the signed-in user's savings and returns how many went. Fails with
 * "Not authenticated" without a user, or with the service's error (then no event).
 */
export async function reset_savings_history(): Promise<number> {
  const { user } = await current_user();
  if (!user) throw new Error(not_authenticated);
  const { data, error } = await delete_carbon_savings(user.id);
  if (error) throw new Error(error.message);
  const count = Array.isArray(data) ? data.length : 0;
  dispatch_window_event(window_events.carbonSaved);
  return count;
}
