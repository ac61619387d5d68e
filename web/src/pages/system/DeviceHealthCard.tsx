import { memo } from "react";
import { usePolledValue } from "../../shell/use_poll";
import {
  age_row,
  device_health_poll_ms,
  gpu_energy_row,
  ssd_row,
  throttling_row,
  uptime_average_row,
} from "./device_health";
import type { DeviceHealth, GpuEnergyStatus } from "../../shell/host_records";
import { SectionHeading } from "./widgets";
import { host } from "../../shell/host_commands";

function Row({
  label,
  value,
  note,
  color,
  first = false,
}: {
  first?: boolean;
  label: string;
  value: string;
  note?: string | null;
  color?: string;
}) {
  return (
    <div
      data-testid="device-row"
      style={{
        display: "flex",
        justifyContent: "space-between",
        alignItems: "flex-start",
        gap: 16,
        padding: "10px 0",
        borderTop: first ? "none" : "1px solid rgba(255,255,255,0.1)",
      }}
    >
      <span style={{ fontSize: 14, color: "rgba(255,255,255,0.85)" }}>{label}</span>
      <span style={{ textAlign: "right" }}>
        <span
          data-testid="device-value"
          style={{
            display: "block",
            whiteSpace: "nowrap",
            fontSize: 14,
            color: color ?? "#cbd5e1",
          }}
        >
          {value}
        </span>
        {note && <span style={{ fontSize: 11, color: "rgba(203,213,225,0.6)" }}>{note}</span>}
      </span>
    </div>
  );
}

/** Slow hardware indicators: age, throttling, uptime habit, SSD health and today's GPU energy. */
/** The host's record; an answer that is no record is ignored as a failed read is. */
async function read_device_health(): Promise<DeviceHealth> {
  const answer = await host.get_device_health().catch((reason: unknown) => {
    console.error("[System] device health load failed:", reason);
    throw reason;
  });
  if (answer === null || typeof answer !== "object") throw new Error("no device health record");
  return answer;
}

// Drawn again only when the graphics status changes, not at every poll of the page.
export const DeviceHealthCard = memo(function DeviceHealthCard({
  gpu,
}: {
  gpu: GpuEnergyStatus | null;
}) {
  const record = usePolledValue(read_device_health, device_health_poll_ms, { immediate: true });

  const age = age_row(record);
  const throttling = throttling_row(record);
  return (
    <section data-testid="device-health">
      <SectionHeading title="Device Health" line="Long-term hardware indicators" />
      <div className="glass-panel py-2">
        <Row first label="Device age" value={age.value} note={age.note} />
        <Row
          label="Thermal throttling"
          value={throttling.value}
          color={throttling.active ? "#ef4444" : undefined}
        />
        <Row label="Average daily uptime" value={uptime_average_row(record)} />
        <Row label="SSD health" value={ssd_row(record)} />
        <Row label="GPU energy" value={gpu_energy_row(gpu)} />
      </div>
    </section>
  );
});
