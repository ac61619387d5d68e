import { Clock, Cpu, HardDrive, MemoryStick, Monitor } from "lucide-react";
import type { ReactNode } from "react";
import { finite, or_zero } from "../../shell/host_records";
import {
  band_badge,
  band_color,
  cpu_subtitle,
  cpu_watts_tip,
  fixed,
  gb,
  gpu_subtitle,
  gpu_tip,
  gpu_tracked,
  missing_value,
  storage_subtitle,
  uptime_bar_percent,
  uptime_detail,
  uptime_pieces,
  used_of_total,
  type BadgeStyle,
} from "./system_figures";
import type { SystemValues } from "./use_system_data";
import { BandBadge, InfoTip, UsageBar } from "./widgets";

const level: readonly [string, string, string] = ["Healthy", "Moderate", "Critical"];
const disk_level: readonly [string, string, string] = ["Healthy", "Getting full", "Critical"];

interface CardProps {
  id: string;
  icon: ReactNode;
  title: string;
  subtitle: string;
  subtitle_hover?: string | null;
  value: ReactNode;
  value_grey?: boolean;
  detail: ReactNode;
  bar: ReactNode;
  footer: string;
  badge?: BadgeStyle | null;
}

const ellipsis = {
  whiteSpace: "nowrap",
  overflow: "hidden",
  textOverflow: "ellipsis",
} as const;

function HardwareCard(props: CardProps) {
  return (
    <div data-testid={`card-${props.id}`} className="glass-panel flex min-w-0 flex-col gap-2.5">
      <div style={{ display: "flex", alignItems: "center", gap: 10, minWidth: 0 }}>
        <span
          style={{
            background: "#0914C1",
            borderRadius: 10,
            width: 36,
            height: 36,
            display: "flex",
            alignItems: "center",
            justifyContent: "center",
            flexShrink: 0,
          }}
        >
          {props.icon}
        </span>
        <div style={{ minWidth: 0 }}>
          <div style={{ fontSize: 14, fontWeight: 600 }}>{props.title}</div>
          <div
            data-testid="card-subtitle"
            title={props.subtitle_hover ?? props.subtitle}
            style={{ ...ellipsis, fontSize: 12, color: "rgba(255,255,255,0.6)" }}
          >
            {props.subtitle}
          </div>
        </div>
      </div>
      <div
        data-testid="card-value"
        style={{
          ...ellipsis,
          fontSize: 26,
          fontWeight: 700,
          color: props.value_grey ? "rgba(255,255,255,0.5)" : "white",
        }}
      >
        {props.value}
      </div>
      {props.detail !== null && (
        <div
          data-testid="card-detail"
          style={{ fontSize: 13, color: "rgba(255,255,255,0.75)", display: "flex", gap: 6 }}
        >
          {props.detail}
        </div>
      )}
      {props.bar}
      <div
        style={{
          display: "flex",
          justifyContent: "space-between",
          alignItems: "center",
          marginTop: "auto",
          minHeight: 20,
        }}
      >
        <span style={{ fontSize: 12, color: "rgba(255,255,255,0.6)" }}>{props.footer}</span>
        {props.badge && <BandBadge text={props.badge.text} tone={props.badge.tone} />}
      </div>
    </div>
  );
}

function UptimeValue({ seconds }: { seconds: number }) {
  return (
    <>
      {uptime_pieces(seconds).map(([n, unit]) => (
        <span key={unit}>
          {n}
          <span style={{ fontSize: 15, color: "rgba(255,255,255,0.55)", fontWeight: 500 }}>
            {unit}
          </span>
        </span>
      ))}
    </>
  );
}

const icon = { size: 18, color: "white" } as const;

/** Processor, graphics, memory, storage and uptime, each with its bar and band. */
export function HardwareCards({ values }: { values: SystemValues }) {
  const { metrics, score, cpu_watts, gpu, gpu_names, metrics_loading, gpu_loading } = values;
  const thresholds = score?.thresholds ?? null;
  const missing = missing_value(metrics_loading);
  const cpu = metrics?.cpu;
  const memory = metrics?.memory;
  const disks = metrics?.disks ?? [];
  const disk = disks.at(0);
  const uptime = finite(metrics?.uptime_seconds);
  const tracked = gpu_tracked(gpu);
  const gpu_sub = gpu_subtitle(gpu_names, gpu, gpu_loading);

  const disk_bars =
    disks.length === 0 ? (
      <UsageBar percent={0} label="Storage" />
    ) : (
      <div style={{ display: "grid", gap: 6 }}>
        {disks.map((d, i) => (
          <div key={`${d.mount_point ?? ""}-${String(i)}`} data-testid="disk-bar">
            {disks.length > 1 && (
              <div
                style={{
                  display: "flex",
                  justifyContent: "space-between",
                  fontSize: 11,
                  color: "rgba(255,255,255,0.7)",
                  marginBottom: 2,
                }}
              >
                <span>{d.mount_point}</span>
                <span>{used_of_total(d)}</span>
              </div>
            )}
            <UsageBar
              percent={or_zero(d.usage_percent)}
              warning={thresholds?.disk_healthy_max_pct}
              critical={thresholds?.disk_moderate_max_pct}
              label={d.mount_point ?? "Storage"}
            />
          </div>
        ))}
      </div>
    );

  return (
    <div style={{ display: "grid", gap: 16 }}>
      <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 16 }}>
        <HardwareCard
          id="cpu"
          icon={<Cpu {...icon} />}
          title="Processor (CPU)"
          subtitle={
            cpu ? cpu_subtitle(cpu.name ?? "Unknown", cpu.physical_cores, cpu.cores) : missing
          }
          value={metrics && cpu_watts ? `${fixed(cpu_watts.current_watts, 1)} W` : missing}
          detail={
            metrics ? (
              <>
                {fixed(cpu?.usage_percent, 1)}% utilization
                <InfoTip text={cpu_watts_tip(cpu?.physical_cores, cpu?.cores)} />
              </>
            ) : (
              "—"
            )
          }
          bar={<UsageBar percent={or_zero(cpu?.usage_percent)} label="Processor" />}
          footer={metrics ? "CPU draw" : ""}
          badge={metrics && score ? band_badge(score.cpu_band, level) : null}
        />
        <HardwareCard
          id="gpu"
          icon={<Monitor {...icon} />}
          title="Graphics (GPU)"
          subtitle={gpu_sub.text}
          subtitle_hover={gpu_sub.all}
          value={
            gpu === null
              ? missing_value(gpu_loading)
              : tracked
                ? `${fixed(gpu.current_watts, 1)} W`
                : "Not detected"
          }
          value_grey={gpu !== null && !tracked}
          detail={
            gpu !== null && tracked ? (
              <>
                {fixed(gpu.utilization_pct, 1)}% utilization
                <InfoTip text={gpu_tip(gpu.accumulated_joules_today)} />
              </>
            ) : (
              "—"
            )
          }
          bar={<UsageBar percent={tracked ? or_zero(gpu?.utilization_pct) : 0} label="Graphics" />}
          footer={tracked ? "GPU draw" : ""}
          badge={tracked ? { text: "Healthy", tone: "healthy" } : null}
        />
      </div>
      <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr 1fr", gap: 16 }}>
        <HardwareCard
          id="memory"
          icon={<MemoryStick {...icon} />}
          title="Memory (RAM)"
          subtitle="Random Access Memory"
          value={memory ? used_of_total(memory) : missing}
          detail={memory ? `${gb(memory.available_gb)} GB available` : "—"}
          bar={
            <UsageBar
              percent={or_zero(memory?.usage_percent)}
              warning={thresholds?.ram_healthy_max_pct}
              critical={thresholds?.ram_moderate_max_pct}
              label="Memory"
            />
          }
          footer={memory ? `${fixed(memory.usage_percent, 1)}% used` : ""}
          badge={metrics && score ? band_badge(score.ram_band, level) : null}
        />
        <HardwareCard
          id="storage"
          icon={<HardDrive {...icon} />}
          title="Storage (SSD)"
          subtitle={storage_subtitle(disk)}
          value={disk ? used_of_total(disk) : missing}
          detail={disk ? `${gb(disk.available_gb)} GB free` : null}
          bar={disk_bars}
          footer={disk ? `${fixed(disk.usage_percent, 1)}% used` : ""}
          badge={disk && score?.disk_band ? band_badge(score.disk_band, disk_level) : null}
        />
        <HardwareCard
          id="uptime"
          icon={<Clock {...icon} />}
          title="Uptime"
          subtitle="Since last full shutdown"
          value={uptime !== null ? <UptimeValue seconds={uptime} /> : missing}
          detail={uptime !== null ? uptime_detail(uptime) : "—"}
          bar={
            <UsageBar
              percent={uptime !== null ? uptime_bar_percent(uptime) : 0}
              color={band_color(uptime !== null ? (score?.uptime_band ?? "healthy") : "healthy")}
              label="Uptime"
            />
          }
          footer="Max 7 days"
          badge={uptime !== null ? band_badge(score?.uptime_band ?? "healthy", level) : null}
        />
      </div>
    </div>
  );
}
