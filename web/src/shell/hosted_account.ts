// The page shell's account operations over the window's hosted-service client.
import { restore_session, sign_in_with_password, sign_out, sign_up_with_password } from "../hosted";
import type { Account } from "./account";

export const hosted_account: Account = {
  async restore_session() {
    return (await restore_session()) !== null;
  },
  sign_in: sign_in_with_password,
  sign_up: sign_up_with_password,
  async sign_out() {
    const { error } = await sign_out();
    if (error !== null) console.error("[App] Sign out failed:", error.message);
  },
};
