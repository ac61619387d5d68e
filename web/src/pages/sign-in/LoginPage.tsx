import { Eye, EyeOff, Lock, Mail, Minus, Square, X } from "lucide-react";
import { useEffect, useState, type SyntheticEvent, type KeyboardEvent } from "react";
import type { Account } from "../../shell/account";
import { current_window, drag_region_attribute } from "../../shell/bridge";
import { product_site_url, site_domain } from "../../shell/site";
import { WindowButton } from "../../shell/TitleBar";
import { close_window, minimize_window, report_window_failure } from "../../shell/window_buttons";
import { Checkbox } from "../../shell/widgets/Checkbox";
import { LeafIcon } from "../../shell/widgets/LeafIcon";
import { storage_keys } from "../../shell/window_events";

const invalid_credentials = "Invalid login credentials";

export interface LoginPageProps {
  account: Account;
  onLoginSuccess: () => void;
}

const field_style = {
  width: "100%",
  padding: "10px 14px 10px 42px",
  borderRadius: 12,
  border: "1px solid rgba(255,255,255,0.2)",
  background: "rgba(255,255,255,0.1)",
  color: "white",
  fontSize: 15,
  outline: "none",
} as const;

const field_icon = {
  position: "absolute",
  left: 14,
  top: "50%",
  transform: "translateY(-50%)",
  color: "rgba(255,255,255,0.6)",
  pointerEvents: "none",
} as const;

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

  const disabled_button = busy ? { opacity: 0.5, cursor: "not-allowed" } : { cursor: "pointer" };

  return (
    <div
      data-testid="sign-in"
      style={{
        position: "fixed",
        inset: 0,
        overflow: "hidden",
        background: "linear-gradient(135deg, #0914C1 0%, #1ECB77 100%)",
        display: "flex",
        flexDirection: "column",
        color: "white",
      }}
    >
      <div
        {...{ [drag_region_attribute]: "" }}
        style={{ height: 40, display: "flex", justifyContent: "flex-end", padding: "4px 8px" }}
      >
        <div
          style={{ display: "flex", gap: 4 }}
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
      <div
        style={{
          flex: 1,
          overflowY: "auto",
          display: "flex",
          justifyContent: "center",
          padding: "0 10px 16px",
        }}
      >
        <div style={{ width: "100%", maxWidth: 380 }}>
          <div style={{ textAlign: "center", marginBottom: 12 }}>
            <div
              style={{
                display: "inline-flex",
                padding: 8,
                borderRadius: 16,
                background: "rgba(255,255,255,0.15)",
              }}
            >
              <LeafIcon size={28} />
            </div>
            <h1 style={{ fontSize: 24, fontWeight: 700, margin: "6px 0 2px" }}>Welcome to Tovra</h1>
            <p style={{ fontSize: 14, color: "rgba(255,255,255,0.8)", margin: 0 }}>
              Sign in to start reducing your digital carbon footprint
            </p>
          </div>
          <form
            onSubmit={on_submit}
            noValidate
            // Sized so the refusal with its offer, or the sign-up notice, still fits the
            // 600 px window without a scroll bar.
            style={{
              padding: 16,
              borderRadius: 16,
              background: "rgba(255,255,255,0.1)",
              border: "1px solid rgba(255,255,255,0.18)",
              backdropFilter: "blur(20px)",
              display: "flex",
              flexDirection: "column",
              gap: 8,
            }}
          >
            <label style={{ fontSize: 14 }} htmlFor="login-email">
              Email
            </label>
            <div style={{ position: "relative", marginTop: -4 }}>
              <Mail size={18} style={field_icon} />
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
                style={field_style}
                className="placeholder:text-white/45"
              />
            </div>
            <label style={{ fontSize: 14 }} htmlFor="login-password">
              Password
            </label>
            <div style={{ position: "relative", marginTop: -4 }}>
              <Lock size={18} style={field_icon} />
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
                className="tovra-password placeholder:text-white/45"
                onChange={(e) => {
                  setPassword(e.target.value);
                }}
                onKeyDown={on_enter}
                style={{ ...field_style, paddingRight: 42 }}
              />
              <button
                type="button"
                aria-label={reveal ? "Hide password" : "Show password"}
                onClick={() => {
                  setReveal((r) => !r);
                }}
                style={{
                  position: "absolute",
                  right: 10,
                  top: "50%",
                  transform: "translateY(-50%)",
                  color: "rgba(255,255,255,0.7)",
                  background: "none",
                  border: "none",
                  cursor: "pointer",
                  display: "flex",
                }}
              >
                {reveal ? <EyeOff size={18} /> : <Eye size={18} />}
              </button>
            </div>
            <label
              style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 14 }}
              htmlFor="login-remember"
            >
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
                style={{
                  padding: "8px 12px",
                  borderRadius: 10,
                  background: "rgba(239,68,68,0.15)",
                  border: "1px solid rgba(239,68,68,0.4)",
                  color: "#fca5a5",
                  fontSize: 13,
                }}
              >
                {error}
              </div>
            )}
            {success !== "" && (
              <div
                role="status"
                // Green text on a green-tinted box over the green end of the gradient could
                // not be read: white on the navy of the title bar, framed in green.
                style={{
                  padding: "8px 12px",
                  borderRadius: 10,
                  background: "rgba(11,20,55,0.75)",
                  border: "1px solid #1ECB77",
                  color: "white",
                  fontSize: 13,
                }}
              >
                {success}
              </div>
            )}
            {offer && (
              <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
                <p style={{ fontSize: 13, margin: 0, color: "rgba(255,255,255,0.85)" }}>
                  {/* The service refuses a wrong password and an unknown address alike. */}
                  No account yet? Would you like to create one?
                </p>
                <button
                  type="button"
                  disabled={busy}
                  onClick={() => {
                    void sign_up();
                  }}
                  style={{
                    padding: "10px 0",
                    borderRadius: 12,
                    border: "1px solid rgba(255,255,255,0.6)",
                    background: "transparent",
                    color: "white",
                    fontSize: 14,
                    fontWeight: 600,
                    ...disabled_button,
                  }}
                >
                  {busy ? "Creating account..." : "Create Account"}
                </button>
              </div>
            )}
            <button
              type="submit"
              disabled={busy}
              style={{
                padding: "12px 0",
                borderRadius: 12,
                border: "none",
                background: "white",
                color: "#0914C1",
                fontSize: 15,
                fontWeight: 700,
                ...disabled_button,
              }}
            >
              {busy ? "Signing in..." : "Sign In"}
            </button>
            <p
              style={{
                fontSize: 13,
                margin: 0,
                textAlign: "center",
                color: "rgba(255,255,255,0.8)",
              }}
            >
              Don&apos;t have an account?{" "}
              <a
                href={product_site_url}
                target="_blank"
                rel="noreferrer"
                style={{ color: "white", fontWeight: 600, textDecoration: "underline" }}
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
