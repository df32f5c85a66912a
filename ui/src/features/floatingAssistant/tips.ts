// Rivo's security tips: shown in English in both interface languages, at most
// once every three hours.

export const ASSISTANT_TIPS: readonly string[] = [
  "12-char passwords are 62 trillion times harder to crack! 🔐",
  "Never reuse passwords. One breach = all accounts at risk! ⚠️",
  "Check URLs before clicking — scammers love typos! 🔗",
  "Enable 2FA everywhere. It's a deadbolt for your accounts! 🚪",
  "Public WiFi = shouting your passwords in a cafe! ☕",
  "Update apps! Each patch fixes holes hackers exploit. 🩹",
  "'Password123' is in 23 million breaches. Be creative! 🎨",
  "Urgent email? Probably phishing. Slow down and verify! 🐌",
  "Pet name + birth year? Hackers guess that in seconds! 🐕",
  "Ransomware hits every 11 seconds. Backup your files! 💾",
  "QR codes can hide malicious links. Scan carefully! 📱",
  "81% of breaches use stolen or weak passwords. Stay strong! 📊",
  "support@amaz0n.com is NOT Amazon. Check senders! 👀",
  "Hackers crack 6-letter passwords in 10 seconds. Go longer! ⏳",
  "Cover your webcam when not in use! Privacy matters! 🎥",
  "Use a password manager. 100+ passwords is too many! 🔑",
  "Social engineering tricks your brain, not your PC. Think! 🧐",
  "Biometrics + password = maximum security! 👤",
  "Cybercrime costs $6 trillion yearly. Don't be a victim! 💰",
  "The most common password is still '123456'. Do better! 😅",
  "Lock your devices. Physical access = game over! 🔒",
  "Don't click 'Remind me later' on updates. Patch now! 🚨",
  "Free software can cost your privacy. Read permissions! 👁️",
  "Email attachments from strangers? Don't open them! 📧",
];

export const TIPS_ENABLED_KEY = "zelt-rivo-enabled";
export const LAST_TIP_KEY = "zelt-rivo-last-tip";
export const TIP_INTERVAL_MS = 3 * 60 * 60 * 1000;
export const TIP_CHECK_MS = 60_000;
export const TIP_SHOWN_MS = 8_000;

/** Absent means on; any stored text other than "true" means off. */
export function tipsEnabledFrom(stored: string | null): boolean {
  return stored === null || stored === "true";
}

/** Due when never shown or three hours have passed; a value not starting with a number never expires. */
export function tipDue(lastTip: string | null, now: number): boolean {
  if (lastTip === null) return true;
  const match = /^\d+/.exec(lastTip);
  if (!match) return false;
  return now - Number(match[0]) >= TIP_INTERVAL_MS;
}

export function randomTip(random: () => number = Math.random): string {
  return ASSISTANT_TIPS[Math.floor(random() * ASSISTANT_TIPS.length)];
}
