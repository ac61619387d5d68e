// A failed action's text in a red box, where the action was taken.
export function ErrorBox({ text, testId }: { text: string; testId?: string }) {
  return (
    <div
      data-testid={testId}
      role="alert"
      className="whitespace-pre-wrap break-words"
      style={{
        marginTop: 12,
        padding: "8px 12px",
        borderRadius: 8,
        background: "rgba(239,68,68,0.15)",
        border: "1px solid #ef4444",
        color: "#fecaca",
        fontSize: 13,
      }}
    >
      {text}
    </div>
  );
}
