import { useEffect, useRef, useState } from "react";
import { play_saving_chord, toast_texts, type AudioOutputFactory } from "./carbon_toast";

export const toast_countdown_ms = 4000;
export const toast_slide_ms = 300;

export interface CarbonToastProps {
  grams: number;
  mbFreed?: number | null;
  /** Changes with every saving, so a saving of the same grams still restarts the toast. */
  saving?: number;
  onClose: () => void;
  audio?: AudioOutputFactory;
}

type Phase = "entering" | "shown" | "leaving";

/** The card that congratulates the user on a recorded saving. */
export function CarbonToast({ grams, mbFreed, saving, onClose, audio }: CarbonToastProps) {
  const [phase, setPhase] = useState<Phase>("entering");
  // The saving whose countdown line is running; a new saving starts it full again.
  const [counting_for, setCountingFor] = useState<number | null>(null);
  const close_ref = useRef(onClose);
  const leave_timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => {
    close_ref.current = onClose;
  }, [onClose]);

  const leave = () => {
    setPhase("leaving");
    if (leave_timer.current !== null) clearTimeout(leave_timer.current);
    leave_timer.current = setTimeout(() => {
      close_ref.current();
    }, toast_slide_ms);
  };

  const key = saving ?? grams;
  useEffect(() => {
    play_saving_chord(grams, audio);
    if (leave_timer.current !== null) clearTimeout(leave_timer.current);
    const frame = requestAnimationFrame(() => {
      setPhase("shown");
      setCountingFor(key);
    });
    const countdown = setTimeout(leave, toast_countdown_ms);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(countdown);
    };
    // Restart only for a new saving; the chord's grams come with it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  useEffect(
    () => () => {
      if (leave_timer.current !== null) clearTimeout(leave_timer.current);
    },
    [],
  );

  const counting = counting_for === key;
  const texts = toast_texts(grams, mbFreed);
  const inside = phase === "shown";
  return (
    <div
      role="status"
      data-testid="carbon-toast"
      data-phase={phase}
      style={{
        position: "fixed",
        right: 24,
        bottom: 24,
        zIndex: 1000,
        width: 300,
        padding: "20px 24px",
        background: "#0f1a3e",
        border: "1px solid rgba(30,203,119,0.35)",
        borderRadius: 16,
        boxShadow: "0 8px 32px rgba(0,0,0,0.4)",
        transform: inside ? "translateX(0)" : "translateX(calc(100% + 24px + 10%))",
        transition: "transform 0.3s ease-out",
        boxSizing: "border-box",
      }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 12 }}>
        <span style={{ fontSize: 36, lineHeight: 1 }}>{texts.emoji}</span>
        <div style={{ flex: 1 }}>
          <div style={{ fontSize: 16, fontWeight: 700, color: "white" }}>Nice work!</div>
          <div style={{ fontSize: 13, color: "#1ECB77" }}>You just saved {texts.amount}</div>
        </div>
        <button
          type="button"
          aria-label="Close"
          onClick={leave}
          style={{
            fontSize: 18,
            color: "#94a3b8",
            background: "none",
            border: "none",
            cursor: "pointer",
            alignSelf: "flex-start",
          }}
        >
          ×
        </button>
      </div>
      <div style={{ marginTop: 8, fontSize: 12, color: "#94a3b8" }}>{texts.equivalent}</div>
      {texts.freed !== null && (
        <div style={{ marginTop: 4, fontSize: 12, color: "#94a3b8" }}>{texts.freed}</div>
      )}
      <div
        style={{
          marginTop: 12,
          height: 3,
          borderRadius: 2,
          background: "rgba(255,255,255,0.08)",
          overflow: "hidden",
        }}
      >
        <div
          style={{
            height: "100%",
            background: "#1ECB77",
            width: counting ? "0%" : "100%",
            transition: counting ? `width ${toast_countdown_ms}ms linear` : "none",
          }}
        />
      </div>
    </div>
  );
}
