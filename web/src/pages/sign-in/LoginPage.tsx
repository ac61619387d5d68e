import { Eye, EyeOff, Lock, Mail, Minus, Square, X } from "lucide-react";
import { useEffect, useState, type SyntheticEvent, type KeyboardEvent } from "react";
import type { Account } from "../../shell/account";
import { current_window, drag_region_attribute } from "../../shell/bridge";
import { product_site_url, site_domain } from "../../shell/site";
import { WindowButton } from "../../shell/TitleBar";
import { close_window, minimize_window, report_window_failure } from "../../shell/window_buttons";
import { class_names } from "../../shell/class_names";
import { Checkbox } from "../../shell/widgets/Checkbox";
import { LeafIcon } from "../../shell/widgets/LeafIcon";
import { storage_keys } from "../../shell/window_events";

const invalid_credentials = "Invalid login credentials";

export interface LoginPageProps {
  account: Account;
  onLoginSuccess: () => void;
}

const field_class =
  "w-full rounded-[12px] border border-white/20 bg-white/10 py-2.5 pr-[14px] pl-[42px] text-[15px] text-white outline-none placeholder:text-white/45";

const field_icon =
  "pointer-events-none absolute top-1/2 left-[14px] -translate-y-1/2 text-white/60";

/** Keeps the document still and brand blue while the sign-in page is shown. */
function useFixedDocument(): void {
  useEffect(() => {
    const targets = [document.documentElement, document.body];
    const saved = targets.map((el) => [el.style.overflow, el.style.background] as const);
    for (const el of targets) {
      el.style.overflow = "hidden";
      el.style.background = "#0914C1";
    }
    return () => {
      targets.forEach((el, i) => {
        const [overflow, background] = saved[i] ?? ["", ""];
        el.style.overflow = overflow;
        el.style.background = background;
      });
    };
  }, []);
}

export function LoginPage({ account, onLoginSuccess }: LoginPageProps) {
  const [email, setEmail] = useState(() =>
    localStorage.getItem(storage_keys.rememberMe) === "true"
      ? (localStorage.getItem(storage_keys.email) ?? "")
      : "",
  );
  const [password, setPassword] = useState("");
  const [remember, setRemember] = useState(
    () => localStorage.getItem(storage_keys.rememberMe) === "true",
  );
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [success, setSuccess] = useState("");
  const [offer, setOffer] = useState(false);
  const [reveal, setReveal] = useState(false);

  useEffect(() => {
    // The password is never kept; drop what an older version may have left.
    localStorage.removeItem(storage_keys.password);
  }, []);
  useFixedDocument();

  const sign_in = async () => {
    if (email === "" || password === "") {
      setError("Please enter both email and password");
      return;
    }
    setBusy(true);
    setError("");
    setSuccess("");
    setOffer(false);
    let signed_in = false;
    try {
      const { error: refusal } = await account.sign_in(email, password);
      if (refusal !== null) {
        if (refusal.message === invalid_credentials) {
          setError("Invalid login credentials.");
          setOffer(true);
        } else {
          setError(refusal.message);
        }
      } else {
        if (remember) {
          localStorage.setItem(storage_keys.rememberMe, "true");
          localStorage.setItem(storage_keys.email, email);
        } else {
          localStorage.removeItem(storage_keys.rememberMe);
          localStorage.removeItem(storage_keys.email);
        }
        signed_in = true;
      }
    } catch (e) {
      console.error("[Login] Login error:", e);
      setError("Login failed unexpectedly.");
    }
    setBusy(false);
    if (signed_in) onLoginSuccess();
  };

  const sign_up = async () => {
    if (email === "" || password === "") {
      setError("Please enter both email and password");
      return;
    }
    setBusy(true);
    setError("");
    setSuccess("");
    try {
      const { error: refusal } = await account.sign_up(email, password);
      if (refusal !== null) {
        setError(refusal.message);
      } else {
        setOffer(false);
        setSuccess("Account created! Check your email to verify, then log in.");
      }
    } catch (e) {
      console.error("[Login] Sign up error:", e);
      setError("Sign up failed unexpectedly.");
    }
    setBusy(false);
  };

  const on_submit = (e: SyntheticEvent) => {
    e.preventDefault();
    void sign_in();
  };
  const on_enter = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      void sign_in();
    }
  };
  const toggle_maximize = () => {
    current_window.toggle_maximize().catch(report_window_failure("Maximize"));
  };

  const disabled_button = busy ? "cursor-not-allowed opacity-50" : "cursor-pointer";

  return (
    <div
      data-testid="sign-in"
      className="fixed inset-0 flex flex-col overflow-hidden bg-brand-diagonal text-white"
    >
      <div {...{ [drag_region_attribute]: "" }} className="flex h-10 justify-end px-2 py-1">
        <div
          className="flex gap-1"
          onMouseDown={(e) => {
            e.stopPropagation();
          }}
        >
          <WindowButton label="Minimize" onClick={minimize_window}>
            <Minus size={16} />
          </WindowButton>
          <WindowButton label="Maximize" onClick={toggle_maximize}>
            <Square size={14} />
          </WindowButton>
          <WindowButton label="Close" danger onClick={close_window}>
            <X size={16} />
          </WindowButton>
        </div>
      </div>
      <div className="flex flex-1 justify-center overflow-y-auto px-2.5 pt-0 pb-4">
        <div className="w-full max-w-[380px]">
          <div className="mb-3 text-center">
            <div className="inline-flex rounded-[16px] bg-white/15 p-2">
              <LeafIcon size={28} />
            </div>
            <h1 className="mt-1.5 mb-0.5 text-[24px] font-bold">Welcome to Tovra</h1>
            <p className="m-0 text-[14px] text-white/80">
              Sign in to start reducing your digital carbon footprint
            </p>
          </div>
          <form
            onSubmit={on_submit}
            noValidate
            // Sized so the refusal with its offer, or the sign-up notice, still fits the
            // 600 px window without a scroll bar.
            className="flex flex-col gap-2 rounded-[16px] border border-white/18 bg-white/10 p-4 backdrop-blur-[20px]"
          >
            <label className="text-[14px]" htmlFor="login-email">
              Email
            </label>
            <div className="relative -mt-1">
              <Mail size={18} className={field_icon} />
              <input
                id="login-email"
                type="email"
                value={email}
                disabled={busy}
                placeholder="you@example.com"
                autoComplete="email"
                onChange={(e) => {
                  setEmail(e.target.value);
                }}
                onKeyDown={on_enter}
                className={field_class}
              />
            </div>
            <label className="text-[14px]" htmlFor="login-password">
              Password
            </label>
            <div className="relative -mt-1">
              <Lock size={18} className={field_icon} />
              <input
                id="login-password"
                type={reveal ? "text" : "password"}
                value={password}
                disabled={busy}
                placeholder="••••••••"
                autoComplete="off"
                data-1p-ignore=""
                data-lpignore="true"
                data-bwignore=""
                data-form-type="other"
                className={class_names("tovra-password", field_class, "pr-[42px]")}
                onChange={(e) => {
                  setPassword(e.target.value);
                }}
                onKeyDown={on_enter}
              />
              <button
                type="button"
                aria-label={reveal ? "Hide password" : "Show password"}
                onClick={() => {
                  setReveal((r) => !r);
                }}
                className="absolute top-1/2 right-2.5 flex -translate-y-1/2 cursor-pointer border-0 bg-none text-white/70"
              >
                {reveal ? <EyeOff size={18} /> : <Eye size={18} />}
              </button>
            </div>
            <label className="flex items-center gap-2 text-[14px]" htmlFor="login-remember">
              <Checkbox
                id="login-remember"
                checked={remember}
                onCheckedChange={(checked) => {
                  setRemember(checked === true);
                }}
                className="border-white/40"
              />
              Remember me
            </label>
            {error !== "" && (
              <div
                role="alert"
                className="rounded-[10px] border border-danger/40 bg-danger/15 px-3 py-2 text-[13px] text-[#fca5a5]"
              >
                {error}
              </div>
            )}
            {success !== "" && (
              <div
                role="status"
                // Green text on a green-tinted box over the green end of the gradient could
                // not be read: white on the navy of the title bar, framed in green.
                className="rounded-[10px] border border-brand-green bg-navy/75 px-3 py-2 text-[13px] text-white"
              >
                {success}
              </div>
            )}
            {offer && (
              <div className="flex flex-col gap-1.5">
                <p className="m-0 text-[13px] text-white/85">
                  {/* The service refuses a wrong password and an unknown address alike. */}
                  No account yet? Would you like to create one?
                </p>
                <button
                  type="button"
                  disabled={busy}
                  onClick={() => {
                    void sign_up();
                  }}
                  className={`rounded-[12px] border border-white/60 bg-transparent py-2.5 text-[14px] font-semibold text-white ${disabled_button}`}
                >
                  {busy ? "Creating account..." : "Create Account"}
                </button>
              </div>
            )}
            <button
              type="submit"
              disabled={busy}
              className={`rounded-[12px] border-0 bg-white py-3 text-[15px] font-bold text-brand-blue ${disabled_button}`}
            >
              {busy ? "Signing in..." : "Sign In"}
            </button>
            <p className="m-0 text-center text-[13px] text-white/80">
              Don&apos;t have an account?{" "}
              <a
                href={product_site_url}
                target="_blank"
                rel="noreferrer"
                className="font-semibold text-white underline"
              >
                Sign up on {site_domain(product_site_url)}
              </a>
            </p>
          </form>
        </div>
      </div>
    </div>
  );
}
