// The marks come from the icon set's own SVG files (bundled, never fetched); the colours
// are the set's brand colours.
import googleSvg from "simple-icons/icons/google.svg?raw";
import youtubeSvg from "simple-icons/icons/youtube.svg?raw";
import instagramSvg from "simple-icons/icons/instagram.svg?raw";
import facebookSvg from "simple-icons/icons/facebook.svg?raw";
import xSvg from "simple-icons/icons/x.svg?raw";
import githubSvg from "simple-icons/icons/github.svg?raw";
import appleSvg from "simple-icons/icons/apple.svg?raw";
import netflixSvg from "simple-icons/icons/netflix.svg?raw";
import spotifySvg from "simple-icons/icons/spotify.svg?raw";
import discordSvg from "simple-icons/icons/discord.svg?raw";
import twitchSvg from "simple-icons/icons/twitch.svg?raw";
import redditSvg from "simple-icons/icons/reddit.svg?raw";
import tiktokSvg from "simple-icons/icons/tiktok.svg?raw";
import snapchatSvg from "simple-icons/icons/snapchat.svg?raw";
import pinterestSvg from "simple-icons/icons/pinterest.svg?raw";
import steamSvg from "simple-icons/icons/steam.svg?raw";
import paypalSvg from "simple-icons/icons/paypal.svg?raw";
import dropboxSvg from "simple-icons/icons/dropbox.svg?raw";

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

function mark(svg: string, hex: string): BrandIcon {
  const path = / d="([^"]+)"/.exec(svg)?.[1];
  if (!path) throw new Error("an icon file without a path");
  return { path, hex };
}

export const SERVICE_CATALOGUE: readonly CatalogueService[] = [
  { id: "google", name: "Google", domain: "google.com", icon: mark(googleSvg, "4285F4") },
  { id: "youtube", name: "YouTube", domain: "youtube.com", icon: mark(youtubeSvg, "FF0000") },
  { id: "instagram", name: "Instagram", domain: "instagram.com", icon: mark(instagramSvg, "FF0069") },
  { id: "facebook", name: "Facebook", domain: "facebook.com", icon: mark(facebookSvg, "0866FF") },
  { id: "twitter", name: "X (Twitter)", domain: "x.com", icon: mark(xSvg, "000000") },
  { id: "github", name: "GitHub", domain: "github.com", icon: mark(githubSvg, "181717") },
  { id: "microsoft", name: "Microsoft", domain: "microsoft.com", icon: null },
  { id: "apple", name: "Apple", domain: "apple.com", icon: mark(appleSvg, "000000") },
  { id: "netflix", name: "Netflix", domain: "netflix.com", icon: mark(netflixSvg, "E50914") },
  { id: "spotify", name: "Spotify", domain: "spotify.com", icon: mark(spotifySvg, "1ED760") },
  { id: "discord", name: "Discord", domain: "discord.com", icon: mark(discordSvg, "5865F2") },
  { id: "twitch", name: "Twitch", domain: "twitch.tv", icon: mark(twitchSvg, "9146FF") },
  { id: "reddit", name: "Reddit", domain: "reddit.com", icon: mark(redditSvg, "FF4500") },
  { id: "linkedin", name: "LinkedIn", domain: "linkedin.com", icon: null },
  { id: "amazon", name: "Amazon", domain: "amazon.com", icon: null },
  { id: "tiktok", name: "TikTok", domain: "tiktok.com", icon: mark(tiktokSvg, "000000") },
  { id: "snapchat", name: "Snapchat", domain: "snapchat.com", icon: mark(snapchatSvg, "FFFC00") },
  { id: "pinterest", name: "Pinterest", domain: "pinterest.com", icon: mark(pinterestSvg, "BD081C") },
  { id: "steam", name: "Steam", domain: "steampowered.com", icon: mark(steamSvg, "000000") },
  { id: "paypal", name: "PayPal", domain: "paypal.com", icon: mark(paypalSvg, "002991") },
  { id: "dropbox", name: "Dropbox", domain: "dropbox.com", icon: mark(dropboxSvg, "0061FF") },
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
