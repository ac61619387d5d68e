import { useEffect, useState } from "react";
import { LeafIcon } from "./LeafIcon";
import { loading_dots, loading_dots_interval_ms, loading_message } from "./loading_dots";

/** What a page shows while its first data load is pending. */
export function LoadingScreen({ title, message }: { title: string; message: string }) {
  const [step, setStep] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => {
      setStep((s) => (s + 1) % 3);
    }, loading_dots_interval_ms);
    return () => {
      clearInterval(timer);
    };
  }, []);
  return (
    <div className="p-8 text-white">
      <h1 className="flex items-center gap-2 text-2xl font-semibold">
        <LeafIcon size={20} />
        {title}
      </h1>
      <div className="flex min-h-[400px] flex-col items-center justify-center">
        <img src="/tovra-logo-color-256.png" alt="" width={80} height={80} draggable={false} />
        <div className="mt-4 text-[18px] font-bold text-[#fbbf24]">
          {loading_message(message)}
          <span data-testid="loading-dots" className="inline-block w-[1.4em] text-left">
            {loading_dots(step)}
          </span>
        </div>
      </div>
    </div>
  );
}
