import { LifeBuoy } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { current_user, read_profile_full_name } from "../../hosted";
import { field_class, label_class } from "../../shell/widgets/field_classes";
import { support_request } from "./settings_model";
import { SettingsCard, StatusBox } from "./settings_widgets";
import { host } from "../../shell/host_commands";

type SendStatus = "idle" | "success" | "error";

export const sent_text = "Message sent! We'll be in touch soon.";
export const send_failed_text = "Something went wrong. Please try again.";

function TextField({
  id,
  label,
  type = "text",
  placeholder,
  value,
  onChange,
}: {
  id: string;
  label: string;
  type?: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
}) {
  return (
    <div>
      <label htmlFor={id} className={label_class}>
        {label}
      </label>
      <input
        id={id}
        type={type}
        placeholder={placeholder}
        value={value}
        onChange={(e) => {
          onChange(e.target.value);
        }}
        className={field_class}
      />
    </div>
  );
}

/** A message to the support mailbox, sent by the host. */
export function SupportCard() {
  const [name, setName] = useState("");
  const [email, setEmail] = useState("");
  const [message, setMessage] = useState("");
  const [sending, setSending] = useState(false);
  const [status, setStatus] = useState<SendStatus>("idle");
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    const gone = () => !alive.current;
    const fill = async () => {
      const { user } = await current_user();
      if (user === null || gone()) return;
      const { data: full_name } = await read_profile_full_name(user.id);
      if (gone()) return;
      if (full_name) setName(full_name);
      if (user.email) setEmail(user.email);
    };
    fill().catch(() => {
      // The form works without the account's name and address.
    });
    return () => {
      alive.current = false;
    };
  }, []);

  const request = support_request({ name, email, message });

  const send = async () => {
    if (request === null || sending) return;
    setStatus("idle");
    setSending(true);
    try {
      await host.send_support_email({ ...request });
      if (!alive.current) return;
      setStatus("success");
      setMessage("");
    } catch (error) {
      console.error("[Settings] send_support_email failed:", error);
      if (alive.current) setStatus("error");
    } finally {
      if (alive.current) setSending(false);
    }
  };

  return (
    <SettingsCard
      icon={LifeBuoy}
      title="Contact Support"
      subtitle="We usually respond within 24 hours"
      testid="support-card"
    >
      <div className="grid grid-cols-[1fr_1fr] gap-3">
        <TextField
          id="support-name"
          label="Name"
          placeholder="Your name"
          value={name}
          onChange={setName}
        />
        <TextField
          id="support-email"
          label="Email"
          type="email"
          placeholder="you@example.com"
          value={email}
          onChange={setEmail}
        />
      </div>
      <div className="mt-3">
        <label htmlFor="support-message" className={label_class}>
          Message
        </label>
        <textarea
          id="support-message"
          rows={4}
          placeholder="Describe your issue or question..."
          value={message}
          onChange={(e) => {
            setMessage(e.target.value);
          }}
          className={`${field_class} resize-y font-[inherit]`}
        />
      </div>
      <button
        type="button"
        disabled={request === null || sending}
        onClick={() => {
          void send();
        }}
        className="mt-3 rounded-[10px] bg-[#1ECB77] px-5 py-2 text-sm font-bold text-white transition-colors hover:bg-[#19b269] disabled:cursor-not-allowed disabled:opacity-50"
      >
        {sending ? "Sending..." : "Send Message"}
      </button>
      {status === "success" && (
        <StatusBox text={sent_text} failed={false} testid="support-status" />
      )}
      {status === "error" && (
        <StatusBox text={send_failed_text} failed={true} testid="support-status" />
      )}
    </SettingsCard>
  );
}
