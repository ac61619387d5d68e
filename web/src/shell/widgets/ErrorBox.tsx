// A failed action's text in a red box, where the action was taken.
export function ErrorBox({ text, testId }: { text: string; testId?: string }) {
  return (
    <div
      data-testid={testId}
      role="alert"
      className="mt-3 rounded-[8px] border border-danger bg-danger/15 px-3 py-2 text-[13px] break-words whitespace-pre-wrap text-[#fecaca]"
    >
      {text}
    </div>
  );
}
