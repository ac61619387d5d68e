import type { ReactNode } from "react";

export interface StatCardProps {
  title: string;
  value: string;
  subtitle?: string;
  icon: ReactNode;
}

export function StatCard({ title, value, subtitle, icon }: StatCardProps) {
  return (
    <div className="grid grid-rows-[32px_40px_20px] rounded-2xl bg-brand-diagonal p-6 text-white shadow-[0_4px_16px_rgba(0,0,0,0.2)]">
      <div className="flex items-center justify-between">
        <span className="text-[14px] text-white/80">{title}</span>
        <span className="flex items-center justify-center rounded-[8px] bg-white/20 p-2 [&_svg]:size-4">
          {icon}
        </span>
      </div>
      <div className="truncate text-[28px] font-semibold">{value}</div>
      <div className="text-[12px] text-white/80">{subtitle}</div>
    </div>
  );
}
