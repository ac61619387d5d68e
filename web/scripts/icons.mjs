// Renders the leaf logo (icons/*.svg) to the PNG images the pages and the program use, and
// packs the program's icon files (.ico with six PNG images, .icns).
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { Resvg } from "@resvg/resvg-js";

const icons_dir = resolve(import.meta.dirname, "../../icons");
const sources = {
  color: resolve(icons_dir, "tovra-logo.svg"),
  white: resolve(icons_dir, "tovra-logo-white.svg"),
};

/** The logo `kind` ("color" or "white") as a square PNG of `size` pixels. */
export function render_logo(kind, size) {
  const svg = readFileSync(sources[kind]);
  const png = new Resvg(svg, { fitTo: { mode: "width", value: size } }).render().asPng();
  return Buffer.from(png);
}

/** The images the pages load, by file name. */
export function page_images() {
  return {
    "tovra-logo-color-32.png": render_logo("color", 32),
    "tovra-logo-color-64.png": render_logo("color", 64),
    "tovra-logo-color-256.png": render_logo("color", 256),
    "tovra-logo-v9-128.png": render_logo("color", 128),
    "tovra-logo-v9-white-128.png": render_logo("white", 128),
    "tovra-logo-v9-white-32.png": render_logo("white", 32),
  };
}

export const ico_sizes = [32, 16, 24, 48, 64, 256];

/** An .ico file whose images are the given PNGs (32 bits a pixel), in order. */
export function pack_ico(images) {
  const header = Buffer.alloc(6 + 16 * images.length);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2); // icon
  header.writeUInt16LE(images.length, 4);
  let offset = header.length;
  images.forEach(({ size, png }, i) => {
    const at = 6 + 16 * i;
    header.writeUInt8(size >= 256 ? 0 : size, at); // 0 means 256
    header.writeUInt8(size >= 256 ? 0 : size, at + 1);
    header.writeUInt8(0, at + 2); // no palette
    header.writeUInt8(0, at + 3);
    header.writeUInt16LE(1, at + 4); // colour planes
    header.writeUInt16LE(32, at + 6); // bits per pixel
    header.writeUInt32LE(png.length, at + 8);
    header.writeUInt32LE(offset, at + 12);
    offset += png.length;
  });
  return Buffer.concat([header, ...images.map((i) => i.png)]);
}

/** An .icns file with PNG entries of the given types ("ic07" ...). */
export function pack_icns(entries) {
  const parts = entries.map(({ type, png }) => {
    const head = Buffer.alloc(8);
    head.write(type, 0, "ascii");
    head.writeUInt32BE(png.length + 8, 4);
    return Buffer.concat([head, png]);
  });
  const head = Buffer.alloc(8);
  head.write("icns", 0, "ascii");
  head.writeUInt32BE(8 + parts.reduce((n, p) => n + p.length, 0), 4);
  return Buffer.concat([head, ...parts]);
}

/** The program's icon files, by file name. */
export function app_icons() {
  const png = (size) => render_logo("color", size);
  return {
    "32x32.png": png(32),
    "128x128.png": png(128),
    "128x128@2x.png": png(256),
    "256x256.png": png(256),
    "512x512.png": png(512),
    "icon.icns": pack_icns([
      { type: "ic07", png: png(128) },
      { type: "ic08", png: png(256) },
      { type: "ic09", png: png(512) },
      { type: "ic10", png: png(1024) },
    ]),
    "icon.ico": pack_ico(ico_sizes.map((size) => ({ size, png: png(size) }))),
  };
}
