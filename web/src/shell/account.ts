/**
 * What the page shell and the sign-in page need of the hosted account service. The real one
 * sits over the pages' hosted-service client; tests hand in their own.
 */
export interface AuthAnswer {
  error: { message: string } | null;
}

export interface Account {
  /** Whether a stored session exists (renewing its token when needed). */
  restore_session(): Promise<boolean>;
  sign_in(email: string, password: string): Promise<AuthAnswer>;
  sign_up(email: string, password: string): Promise<AuthAnswer>;
  sign_out(): Promise<void>;
}
