export interface LeafIconProps {
  size?: number;
  variant?: "static" | "sway";
}

/** The white leaf logo; "sway" rocks it gently about its bottom centre. */
export function LeafIcon({ size = 16, variant = "static" }: LeafIconProps) {
  return (
    <img
      src="/tovra-logo-v9-white-128.png"
      alt=""
      aria-hidden="true"
      draggable={false}
      width={size}
      height={size}
      style={{
        width: size,
        height: size,
        flexShrink: 0,
        transformOrigin: "50% 100%",
        animation: variant === "sway" ? "tovra-leaf-sway 3.6s ease-in-out infinite" : undefined,
      }}
    />
  );
}
