import type { LiveMetrics, SystemHealthScore } from "../../shell/host_records";
import {
  band_color,
  band_word,
  fixed,
  ring_circumference,
  ring_dash_offset,
  ring_radius,
  score_band_badge,
  score_ring_color,
  score_tip,
  uptime_text,
} from "./system_figures";
import { useAnimatedScore } from "./use_animated_score";
import { BandBadge, InfoTip } from "./widgets";

type Words = readonly [string, string, string];

const load_words: Words = ["light", "moderate", "heavy"];
const ram_words: Words = ["healthy", "moderate", "high"];
const disk_words: Words = ["healthy", "getting full", "critical"];
const uptime_words: Words = ["healthy", "moderate", "critical"];

interface SignalLine {
  key: string;
  label: string;
  band: string | null | undefined;
  words: Words;
  joiner: string;
  value: string;
}

function SignalRow({ line }: { line: SignalLine }) {
  // An absent band reads as healthy.
  const band = line.band ?? "healthy";
  const color = band_color(band);
  return (
    <li
      data-testid={`signal-${line.key}`}
      style={{ display: "flex", alignItems: "center", gap: 8 }}
    >
      <span style={{ width: 8, height: 8, borderRadius: 999, background: color, flexShrink: 0 }} />
      <span style={{ color: "rgba(255,255,255,0.85)" }}>
        {line.label}
        <span style={{ color, fontWeight: 600 }}>{band_word(band, line.words)}</span>
        {line.joiner}
        <span style={{ color: "white", fontWeight: 700 }}>{line.value}</span>
      </span>
    </li>
  );
}

/** The system health score: the ring, the band and the five signals behind it. */
export function HealthScoreCard({
  metrics,
  score,
}: {
  metrics: LiveMetrics;
  score: SystemHealthScore;
}) {
  const target = typeof score.overall_score === "number" ? score.overall_score : 0;
  const displayed = useAnimatedScore(target);
  const ring = score_ring_color(score.score_band);
  const badge = score_band_badge(score.score_band);
  const disk = metrics.disks?.[0];

  const lines: SignalLine[] = [
    {
      key: "cpu",
      label: "Processor (CPU) ",
      band: score.cpu_band,
      words: load_words,
      joiner: " at ",
      value: `${fixed(metrics.cpu?.usage_percent, 0)}%`,
    },
  ];
  if (score.gpu_band && typeof score.gpu_usage_percent === "number") {
    lines.push({
      key: "gpu",
      label: "Graphics (GPU) ",
      band: score.gpu_band,
      words: load_words,
      joiner: " at ",
      value: `${fixed(score.gpu_usage_percent, 0)}%`,
    });
  }
  lines.push({
    key: "ram",
    label: "Memory (RAM) ",
    band: score.ram_band,
    words: ram_words,
    joiner: " at ",
    value: `${fixed(metrics.memory?.usage_percent, 0)}%`,
  });
  if (disk) {
    lines.push({
      key: "disk",
      label: "Storage (SSD) ",
      band: score.disk_band,
      words: disk_words,
      joiner: " at ",
      value: `${fixed(disk.usage_percent, 0)}%`,
    });
  }
  lines.push({
    key: "uptime",
    label: "Uptime ",
    band: score.uptime_band,
    words: uptime_words,
    joiner: " ",
    value: uptime_text(metrics.uptime_seconds ?? 0),
  });

  return (
    <section data-testid="health-score" className="glass-panel flex items-center gap-8">
      <div style={{ position: "relative", width: 150, height: 150, flexShrink: 0 }}>
        <svg width={150} height={150} viewBox="0 0 150 150" aria-hidden="true">
          <circle
            cx={75}
            cy={75}
            r={ring_radius}
            fill="none"
            stroke="rgba(255,255,255,0.15)"
            strokeWidth={10}
          />
          <circle
            data-testid="score-arc"
            cx={75}
            cy={75}
            r={ring_radius}
            fill="none"
            stroke={ring}
            strokeWidth={10}
            strokeLinecap="round"
            strokeDasharray={ring_circumference}
            strokeDashoffset={ring_dash_offset(displayed)}
            transform="rotate(-90 75 75)"
          />
        </svg>
        <div
          style={{
            position: "absolute",
            inset: 0,
            display: "flex",
            flexDirection: "column",
            alignItems: "center",
            justifyContent: "center",
          }}
        >
          <span data-testid="score-value" style={{ fontSize: 36, fontWeight: 800, lineHeight: 1 }}>
            {Math.round(displayed)}
          </span>
          <span style={{ fontSize: 13, color: "rgba(255,255,255,0.6)" }}>/100</span>
        </div>
      </div>
      <div style={{ flex: 1, minWidth: 0 }}>
        <div style={{ display: "flex", alignItems: "center", gap: 10, marginBottom: 12 }}>
          <span style={{ fontSize: 18, fontWeight: 600 }}>Your system health is</span>
          <BandBadge text={badge.text} tone={badge.tone} />
          <InfoTip text={score_tip} />
        </div>
        <ul style={{ display: "grid", gap: 6, fontSize: 14 }}>
          {lines.map((line) => (
            <SignalRow key={line.key} line={line} />
          ))}
        </ul>
      </div>
    </section>
  );
}
