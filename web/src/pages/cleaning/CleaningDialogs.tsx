import { Trash2 } from "lucide-react";
import { class_names } from "../../shell/class_names";
import { confirm_texts, removes_permanently, type CleaningFile } from "./cleaning_model";

/** Asks before anything is removed; recycle-bin items are removed for good. */
export function ConfirmDialog({
  files,
  onCancel,
  onConfirm,
}: {
  files: CleaningFile[];
  onCancel: () => void;
  onConfirm: () => void;
}) {
  const permanent = removes_permanently(files);
  const t = confirm_texts(files.length, permanent);
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50">
      <div
        role="dialog"
        aria-label={t.title}
        className="w-[420px] rounded-2xl bg-white p-6 text-[#0b1437] shadow-2xl"
      >
        <div className="mx-auto flex size-12 items-center justify-center rounded-full bg-red-100 text-[#EF4444]">
          <Trash2 size={22} />
        </div>
        <h2 className="mt-4 text-center text-lg font-bold">{t.title}</h2>
        <p className="mt-2 text-center text-sm text-slate-600">{t.text}</p>
        <div className="mt-6 flex justify-end gap-2">
          <button type="button" onClick={onCancel} className="rounded-lg border px-4 py-2 text-sm">
            Cancel
          </button>
          <button
            type="button"
            onClick={onConfirm}
            className="rounded-lg bg-danger px-4 py-2 text-sm font-semibold text-white"
          >
            {t.button}
          </button>
        </div>
      </div>
    </div>
  );
}

export function DeletingDialog({
  current,
  total,
  permanent,
}: {
  current: number;
  total: number;
  permanent: boolean;
}) {
  const share = total > 0 ? (current / total) * 100 : 0;
  // Files outside the bin go to it; only the bin's own items are deleted.
  const doing = permanent ? "Deleting files" : "Moving files to the Recycle Bin";
  return (
    <div className="fixed inset-0 z-[60] flex items-center justify-center bg-black/50">
      <div
        role="dialog"
        aria-label={doing}
        className="w-[360px] rounded-2xl bg-white p-6 text-center text-[#0b1437] shadow-2xl"
      >
        <div className="mx-auto size-12 animate-ring rounded-full border-4 border-slate-200 border-t-brand-green" />
        <p className="mt-4 font-semibold">{`${doing}...`}</p>
        <p className="mt-1 text-sm" data-testid="deleting-counter">
          {`${String(current)} of ${String(total)}`}
        </p>
        <div className="mt-3 h-2 overflow-hidden rounded-full bg-slate-200">
          <div className="h-full bg-brand-sweep" style={{ width: `${String(share)}%` }} />
        </div>
      </div>
    </div>
  );
}

export function Notice({ text, ok }: { text: string; ok: boolean }) {
  return (
    <>
      <div
        role="status"
        data-testid="clean-notice"
        className={class_names(
          "fixed top-16 left-1/2 z-[70] -translate-x-1/2 animate-notice-in rounded-xl px-5 py-3 text-sm font-semibold text-navy shadow-lg",
          ok ? "bg-brand-green" : "bg-warning",
        )}
      >
        {text}
      </div>
    </>
  );
}
