import { ExternalLink, TriangleAlert } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { reset_savings_history } from "../../hosted";
import { openExternal } from "../../shell/bridge";
import { account_deletion_address, reset_result_text } from "./settings_model";
import { SettingRow, SettingsCard, StatusBox } from "./settings_widgets";

export const reset_result_ms = 5000;

const red_button =
  "inline-flex shrink-0 items-center gap-2 rounded-[10px] bg-[#dc2626] px-4 py-2 text-sm " +
  "font-semibold text-white transition-colors hover:bg-[#b91c1c]";

function error_text(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function ResetDialog({
  resetting,
  error,
  onCancel,
  onReset,
}: {
  resetting: boolean;
  error: string;
  onCancel: () => void;
  onReset: () => void;
}) {
  // On the document's body, above the title bar: the cards' blurred backgrounds would
  // otherwise hold the layer in.
  return createPortal(
    <div className="fixed inset-0 z-[200] flex items-center justify-center bg-black/60 backdrop-blur-[4px]">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="reset-dialog-title"
        className="w-[calc(100%-48px)] max-w-[440px] rounded-[16px] border border-white/12 bg-[#1a1a2e] p-6 text-white shadow-[0_20px_50px_rgba(0,0,0,0.5)]"
      >
        <h2 id="reset-dialog-title" className="m-0 text-[18px] font-bold">
          Reset savings history?
        </h2>
        <p className="mt-2.5 mb-0 text-[14px] text-white/75">
          This will permanently delete all your recorded carbon savings. New cleanups will use the
          updated calculation. Continue?
        </p>
        {error !== "" && <StatusBox text={error} failed={true} testid="reset-error" />}
        <div className="mt-5 flex justify-end gap-2.5">
          <button
            type="button"
            disabled={resetting}
            onClick={onCancel}
            className="rounded-[10px] border border-white/20 bg-white/10 px-4 py-2 text-sm font-semibold text-white hover:bg-white/20 disabled:opacity-50"
          >
            Cancel
          </button>
          <button
            type="button"
            disabled={resetting}
            onClick={onReset}
            className="rounded-[10px] bg-[#EF4444] px-4 py-2 text-sm font-semibold text-white hover:bg-[#dc2626] disabled:opacity-50"
          >
            {resetting ? "Resetting..." : "Reset"}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}

/** Deleting the recorded savings, and the way to the account portal. */
export function DangerZone() {
  const [open, setOpen] = useState(false);
  const [resetting, setResetting] = useState(false);
  const [error, setError] = useState("");
  const [result, setResult] = useState("");
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      if (timer.current !== null) clearTimeout(timer.current);
    };
  }, []);

  const reset = async () => {
    setResetting(true);
    setError("");
    try {
      const count = await reset_savings_history();
      if (!alive.current) return;
      setResult(reset_result_text(count));
      setOpen(false);
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = setTimeout(() => {
        setResult("");
      }, reset_result_ms);
    } catch (e) {
      if (alive.current) setError(error_text(e));
    } finally {
      if (alive.current) setResetting(false);
    }
  };

  const open_portal = () => {
    openExternal(account_deletion_address()).catch((e: unknown) => {
      console.error("[Settings] Delete account openExternal failed:", e);
    });
  };

  return (
    <SettingsCard
      icon={TriangleAlert}
      title="Danger Zone"
      subtitle="Irreversible actions that affect your saved data"
      danger
      testid="danger-card"
    >
      <SettingRow
        title="Reset savings history"
        subtitle="Deletes all recorded carbon savings for your account. New cleanups use the updated calculation."
      >
        <button
          type="button"
          className={red_button}
          onClick={() => {
            setError("");
            setOpen(true);
          }}
        >
          Reset savings history
        </button>
      </SettingRow>
      <hr className="my-2 border-0 border-t border-white/10" />
      <SettingRow
        title="Delete account"
        subtitle="Your account is managed in the account portal, where you can delete it."
      >
        <button type="button" className={red_button} onClick={open_portal}>
          Open portal
          <ExternalLink size={14} />
        </button>
      </SettingRow>
      {result !== "" && <StatusBox text={result} failed={false} testid="reset-result" />}
      {open && (
        <ResetDialog
          resetting={resetting}
          error={error}
          onCancel={() => {
            setOpen(false);
          }}
          onReset={() => {
            void reset();
          }}
        />
      )}
    </SettingsCard>
  );
}
