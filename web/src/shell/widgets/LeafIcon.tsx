import { class_names } from "../class_names";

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
      className={class_names(
        "shrink-0 origin-bottom",
        variant === "sway" ? "animate-leaf-sway" : undefined,
      )}
      style={{ width: size, height: size }}
    />
  );
}
