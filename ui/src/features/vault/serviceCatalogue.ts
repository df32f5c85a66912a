import {
  siApple,
  siDiscord,
  siDropbox,
  siFacebook,
  siGithub,
  siGoogle,
  siInstagram,
  siNetflix,
  siPaypal,
  siPinterest,
  siReddit,
  siSnapchat,
  siSpotify,
  siSteam,
  siTiktok,
  siTwitch,
  siX,
  siYoutube,
} from "simple-icons";

/** A brand mark: one 24×24 path and the brand's colour. */
export interface BrandIcon {
  path: string;
  hex: string;
}

export interface CatalogueService {
  id: string;
  name: string;
  domain: string;
  /** none where the icon set carries no mark for the brand */
  icon: BrandIcon | null;
}

const mark = (icon: { path: string; hex: string }): BrandIcon => ({ path: icon.path, hex: icon.hex });

export const SERVICE_CATALOGUE: readonly CatalogueService[] = [
  { id: "google", name: "Google", domain: "google.com", icon: mark(siGoogle) },
  { id: "youtube", name: "YouTube", domain: "youtube.com", icon: mark(siYoutube) },
  { id: "instagram", name: "Instagram", domain: "instagram.com", icon: mark(siInstagram) },
  { id: "facebook", name: "Facebook", domain: "facebook.com", icon: mark(siFacebook) },
  { id: "twitter", name: "X (Twitter)", domain: "x.com", icon: mark(siX) },
  { id: "github", name: "GitHub", domain: "github.com", icon: mark(siGithub) },
  { id: "microsoft", name: "Microsoft", domain: "microsoft.com", icon: null },
  { id: "apple", name: "Apple", domain: "apple.com", icon: mark(siApple) },
  { id: "netflix", name: "Netflix", domain: "netflix.com", icon: mark(siNetflix) },
  { id: "spotify", name: "Spotify", domain: "spotify.com", icon: mark(siSpotify) },
  { id: "discord", name: "Discord", domain: "discord.com", icon: mark(siDiscord) },
  { id: "twitch", name: "Twitch", domain: "twitch.tv", icon: mark(siTwitch) },
  { id: "reddit", name: "Reddit", domain: "reddit.com", icon: mark(siReddit) },
  { id: "linkedin", name: "LinkedIn", domain: "linkedin.com", icon: null },
  { id: "amazon", name: "Amazon", domain: "amazon.com", icon: null },
  { id: "tiktok", name: "TikTok", domain: "tiktok.com", icon: mark(siTiktok) },
  { id: "snapchat", name: "Snapchat", domain: "snapchat.com", icon: mark(siSnapchat) },
  { id: "pinterest", name: "Pinterest", domain: "pinterest.com", icon: mark(siPinterest) },
  { id: "steam", name: "Steam", domain: "steampowered.com", icon: mark(siSteam) },
  { id: "paypal", name: "PayPal", domain: "paypal.com", icon: mark(siPaypal) },
  { id: "dropbox", name: "Dropbox", domain: "dropbox.com", icon: mark(siDropbox) },
  { id: "slack", name: "Slack", domain: "slack.com", icon: null },
];

export function findService(id: string | undefined): CatalogueService | undefined {
  if (!id) return undefined;
  return SERVICE_CATALOGUE.find((service) => service.id === id);
}

/** Rows whose name or domain holds the search, ignoring case; all for an empty search. */
export function searchCatalogue(search: string): CatalogueService[] {
  const needle = search.toLowerCase();
  return SERVICE_CATALOGUE.filter(
    (service) => service.name.toLowerCase().includes(needle) || service.domain.toLowerCase().includes(needle),
  );
}

/** The glyph's colour on the brand's own colour: dark on light brands, else white. */
export function glyphColour(hex: string): string {
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
  const linear = (c: number) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
  const luminance = 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  return luminance > 0.45 ? "#000000" : "#ffffff";
}
