export function render_logo(kind: "color" | "white", size: number): Buffer;
export function page_images(): Record<string, Buffer>;
export const ico_sizes: number[];
export function pack_ico(images: { size: number; png: Buffer }[]): Buffer;
export function pack_icns(entries: { type: string; png: Buffer }[]): Buffer;
export function app_icons(): Record<string, Buffer>;
