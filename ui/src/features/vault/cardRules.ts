export type CardBrandName = "Visa" | "Mastercard" | "Amex" | "Discover" | "Card";

export interface CardBrand {
  name: CardBrandName;
  logo: string;
  emoji: string;
  /** linear gradient at 135° */
  from: string;
  to: string;
  matches: (digits: string) => boolean;
}

const startsWithAny =
  (...prefixes: string[]) =>
  (digits: string) =>
    prefixes.some((p) => digits.startsWith(p));

/** Tested in order; the last matches anything, no digits at all included. */
export const CARD_BRANDS: readonly CardBrand[] = [
  { name: "Visa", logo: "VISA", emoji: "💙", from: "#1a73e8", to: "#0d47a1", matches: startsWithAny("4") },
  { name: "Mastercard", logo: "MC", emoji: "🧡", from: "#eb001b", to: "#f79e1b", matches: startsWithAny("51", "52", "53", "54", "55") },
  { name: "Amex", logo: "AMEX", emoji: "💚", from: "#006fcf", to: "#00aeef", matches: startsWithAny("34", "37") },
  { name: "Discover", logo: "DISC", emoji: "🧡", from: "#ff6000", to: "#ff8c00", matches: startsWithAny("6011", "65") },
  { name: "Card", logo: "CARD", emoji: "💜", from: "#7c3aed", to: "#a855f7", matches: () => true },
];

const digitsOf = (text: string) => text.replace(/\D/g, "");

export function detectCardBrand(text: string): CardBrand {
  const digits = digitsOf(text);
  return CARD_BRANDS.find((brand) => brand.matches(digits))!;
}

export function cardGradient(brand: CardBrand): string {
  return `linear-gradient(135deg, ${brand.from}, ${brand.to})`;
}

/** Groups of four, at most sixteen digits. */
export function formatCardNumber(text: string): string {
  return digitsOf(text)
    .slice(0, 16)
    .replace(/(\d{4})(?=\d)/g, "$1 ");
}

/** A stored number shown with a space after every fourth character. */
export function groupStoredNumber(number: string): string {
  return number.replace(/(.{4})(?=.)/g, "$1 ");
}

/** MM/YY as it is typed: the month is held to 01-12 as soon as it has two digits. */
export function formatExpiry(text: string): string {
  const digits = digitsOf(text).slice(0, 4);
  if (digits.length < 2) return digits;
  const month = Number(digits.slice(0, 2));
  const mm = month > 12 ? "12" : month === 0 ? "01" : digits.slice(0, 2);
  return `${mm}/${digits.slice(2)}`;
}

/** The security code keeps digits only, four at most. */
export function formatSecurityCode(text: string): string {
  return digitsOf(text).slice(0, 4);
}

export const CARD_NUMBER_MAX_TYPED = 19;
export const EXPIRY_MAX = 5;
