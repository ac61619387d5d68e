import type { ButtonHTMLAttributes } from "react";
import { button_classes, type ButtonSize, type ButtonVariant } from "./button_classes";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
}

export function Button({
  variant = "default",
  size = "default",
  className,
  type = "button",
  ...rest
}: ButtonProps) {
  return <button type={type} className={button_classes(variant, size, className)} {...rest} />;
}
