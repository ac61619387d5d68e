// The page shell's account operations over the window's hosted-service client. The client's
// library is a chunk of its own, fetched by the first call, so the window's first script stays
// the shell alone.
import type { Account } from "./account";

const hosted = () => import("../hosted");

export const hosted_account: Account = {
  async restore_session() {
    return (await (await hosted()).restore_session()) !== null;
  },
  async sign_in(email, password) {
    return (await hosted()).sign_in_with_password(email, password);
  },
  async sign_up(email, password) {
    return (await hosted()).sign_up_with_password(email, password);
  },
  async sign_out() {
    const { error } = await (await hosted()).sign_out();
    if (error !== null) console.error("[App] Sign out failed:", error.message);
  },
};
