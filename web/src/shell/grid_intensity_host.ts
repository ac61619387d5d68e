// The host's scheduled agent scans price their findings with the intensity it was last given,
// so every page that changes or reads the stored choice hands the same figure over.
import { effective_grid_intensity } from "../model/grid_intensity";
import { host } from "./host_commands";

/** Sends the effective intensity (or `gPerKwh`) to the host; a failure goes to the console. */
export async function hand_grid_intensity_to_host(
  tag: string,
  gPerKwh: number = effective_grid_intensity().gPerKwh,
): Promise<void> {
  try {
    await host.set_user_grid_intensity({ gPerKwh });
  } catch (error) {
    console.error(`[${tag}] set_user_grid_intensity failed:`, error);
  }
}
