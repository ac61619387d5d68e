import type { ReactNode } from "react";

export interface StatCardProps {
  title: string;
  value: string;
  subtitle?: string;
  icon: ReactNode;
}

export function StatCard({ title, value, subtitle, icon }: StatCardProps) {
  return (
    <div
      style={{
        padding: 24,
        borderRadius: 16,
        background: "linear-gradient(135deg, #0914C1 0%, #1ECB77 100%)",
        boxShadow: "0 4px 16px rgba(0,0,0,0.2)",
        display: "grid",
        gridTemplateRows: "32px 40px 20px",
        color: "white",
      }}
    >
      <div className="flex items-center justify-between">
        <span style={{ fontSize: 14, color: "rgba(255,255,255,0.8)" }}>{title}</span>
        <span
          className="flex items-center justify-center [&_svg]:size-4"
          style={{ padding: 8, borderRadius: 8, background: "rgba(255,255,255,0.2)" }}
        >
          {icon}
        </span>
      </div>
      <div
        style={{
          fontSize: 28,
          fontWeight: 600,
          whiteSpace: "nowrap",
          overflow: "hidden",
          textOverflow: "ellipsis",
        }}
      >
        {value}
      </div>
      <div style={{ fontSize: 12, color: "rgba(255,255,255,0.8)" }}>{subtitle}</div>
    </div>
  );
}
