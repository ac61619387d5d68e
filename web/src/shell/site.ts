// The product's web site, linked from the sign-in page; a build setting.
export const product_site_url: string =
  (import.meta.env.VITE_PRODUCT_SITE_URL as string | undefined) ?? "https://tovra.app";

export function site_domain(url: string): string {
  try {
    return new URL(url).hostname.replace(/^www\./, "");
  } catch {
    return url;
  }
}
