import {
  lazy,
  Suspense,
  useCallback,
  useEffect,
  useRef,
  useState,
  type ComponentType,
} from "react";
import { LoginPage } from "../pages/sign-in/LoginPage";
import type { Account } from "./account";
import { current_window, host_listen } from "./bridge";
import { CarbonToast } from "./CarbonToast";
import { Sidebar } from "./Sidebar";
import type { TabId } from "./tabs";
import { TitleBar } from "./TitleBar";
import { storage_keys, window_events } from "./window_events";
import { host } from "./host_commands";

export const session_check_limit_ms = 4000;
export const toast_lifetime_ms = 4500;

// Each tab (and the wizard) is a chunk of its own, loaded when it is first opened; the window's
// first script is the shell alone.
function page(load: () => Promise<ComponentType>): ComponentType {
  return lazy(async () => ({ default: await load() }));
}

const DashboardPage = page(
  async () => (await import("../pages/dashboard/DashboardPage")).DashboardPage,
);
const pages: Record<TabId, ComponentType> = {
  dashboard: DashboardPage,
  agent: page(async () => (await import("../pages/agent/AgentPage")).AgentPage),
  clean: page(async () => (await import("../pages/cleaning/CleaningPage")).CleaningPage),
  activity: page(async () => (await import("../pages/activity/ActivityPage")).ActivityPage),
  system: page(async () => (await import("../pages/system/SystemPage")).SystemPage),
  battery: page(async () => (await import("../pages/battery/BatteryPage")).BatteryPage),
  apps: page(async () => (await import("../pages/apps/AppsPage")).AppsPage),
  insights: page(async () => (await import("../pages/insights/InsightsPage")).InsightsPage),
  settings: page(async () => (await import("../pages/settings/SettingsPage")).SettingsPage),
  profile: page(async () => (await import("../pages/profile/ProfilePage")).ProfilePage),
};
const OnboardingWizard = lazy(async () => ({
  default: (await import("../pages/onboarding/OnboardingWizard")).OnboardingWizard,
}));

type SignedIn = "unknown" | "yes" | "no";

interface Toast {
  grams: number;
  mbFreed: number | null;
  saving: number;
}

function ignore(): void {
  // Failures here are not the user's business.
}

/** Sizes, centres and (unless started hidden) shows the main window for the signed-in state. */
async function size_window(signed_in: boolean): Promise<void> {
  const [w, h, min_w, min_h] = signed_in ? [1050, 700, 800, 550] : [400, 600, 400, 600];
  await current_window.set_size(w, h);
  await current_window.set_min_size(min_w, min_h);
  await current_window.center();
  if ((await host.is_autostart()) === false) await host.show_window();
}

/** The main window's root: sign-in, onboarding or the tabs, the toast and the window's size. */
export function AppRoot({ account }: { account: Account }) {
  const [tab, setTab] = useState<string>("dashboard");
  const [signed, setSigned] = useState<SignedIn>("unknown");
  const [onboarded, setOnboarded] = useState(
    () => localStorage.getItem(storage_keys.onboardingCompleted) === "true",
  );
  const [toast, setToast] = useState<Toast | null>(null);
  const toast_timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const savings = useRef(0);
  // A sign-in or log-out by the user outranks a session answer that arrives after it.
  const user_decided = useRef(false);

  useEffect(() => {
    let live = true;
    const timer = setTimeout(() => {
      setSigned((s) => (s === "unknown" ? "no" : s));
    }, session_check_limit_ms);
    account.restore_session().then(
      (present) => {
        if (live && !user_decided.current) setSigned(present ? "yes" : "no");
      },
      (error: unknown) => {
        console.error("[App] Session check failed:", error);
        if (live && !user_decided.current) setSigned("no");
      },
    );
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [account]);

  useEffect(() => {
    if (signed === "unknown") return;
    size_window(signed === "yes").catch(ignore);
  }, [signed]);

  useEffect(() => {
    let live = true;
    const subscription = host_listen("tovra:focusAgent", () => {
      if (!live) return;
      setTab("agent");
      host.show_window().catch(ignore);
    });
    return () => {
      live = false;
      subscription.then((unlisten) => unlisten()).catch(ignore);
    };
  }, []);

  useEffect(() => {
    const on_navigate = (e: Event) => {
      setTab((e as CustomEvent<string>).detail);
    };
    const on_saved = (e: Event) => {
      const detail = (e as CustomEvent<unknown>).detail as Record<string, unknown> | null;
      if (detail === null || typeof detail !== "object") return;
      const grams = typeof detail.co2Grams === "number" ? detail.co2Grams : 0;
      if (!(grams > 0)) return;
      const mb = typeof detail.mbFreed === "number" ? detail.mbFreed : null;
      savings.current += 1;
      setToast({ grams, mbFreed: mb, saving: savings.current });
      if (toast_timer.current !== null) clearTimeout(toast_timer.current);
      toast_timer.current = setTimeout(() => {
        setToast(null);
      }, toast_lifetime_ms);
    };
    const on_unload = () => {
      host.save_snapshot_on_exit().catch(ignore);
    };
    window.addEventListener(window_events.navigateTo, on_navigate);
    window.addEventListener(window_events.carbonSaved, on_saved);
    window.addEventListener("beforeunload", on_unload);
    return () => {
      window.removeEventListener(window_events.navigateTo, on_navigate);
      window.removeEventListener(window_events.carbonSaved, on_saved);
      window.removeEventListener("beforeunload", on_unload);
      if (toast_timer.current !== null) clearTimeout(toast_timer.current);
    };
  }, []);

  const on_signed_in = useCallback(() => {
    user_decided.current = true;
    setSigned("yes");
  }, []);

  const log_out = useCallback(async () => {
    user_decided.current = true;
    try {
      await account.sign_out();
    } catch (error) {
      console.error("[App] Sign out failed:", error);
    }
    localStorage.removeItem(storage_keys.rememberMe);
    localStorage.removeItem(storage_keys.email);
    setSigned("no");
  }, [account]);

  const close_toast = useCallback(() => {
    setToast(null);
  }, []);

  if (signed === "unknown") return null;
  if (signed === "no") return <LoginPage account={account} onLoginSuccess={on_signed_in} />;

  const Page = (pages as Partial<Record<string, ComponentType>>)[tab] ?? DashboardPage;
  return (
    <div
      style={{
        height: "100vh",
        display: "flex",
        flexDirection: "column",
        overflow: "hidden",
        background: "#0914C1",
        overscrollBehavior: "none",
      }}
    >
      <TitleBar />
      {onboarded ? (
        <div style={{ display: "flex", marginTop: 48, flex: 1, minHeight: 0 }}>
          <Sidebar
            tab={tab}
            onSelect={setTab}
            onLogout={() => {
              void log_out();
            }}
          />
          <main
            key={tab}
            data-testid="page-area"
            data-tab={tab}
            style={{
              flex: 1,
              minWidth: 0,
              overflowY: "auto",
              overflowX: "hidden",
              background: "linear-gradient(135deg, #0914C1 0%, #1ECB77 100%) fixed",
            }}
          >
            <Suspense fallback={null}>
              <Page />
            </Suspense>
          </main>
        </div>
      ) : (
        <Suspense fallback={null}>
          <OnboardingWizard
            onComplete={() => {
              try {
                localStorage.setItem(storage_keys.onboardingCompleted, "true");
              } catch (error) {
                // A full or unavailable storage must not keep the user in the wizard; it shows
                // again at the next start.
                console.error("[App] Could not store the finished onboarding:", error);
              }
              setOnboarded(true);
              setTab("dashboard");
            }}
          />
        </Suspense>
      )}
      {toast !== null && (
        <CarbonToast
          grams={toast.grams}
          mbFreed={toast.mbFreed}
          saving={toast.saving}
          onClose={close_toast}
        />
      )}
    </div>
  );
}
