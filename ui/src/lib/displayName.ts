export interface NamedAccount {
  displayName?: string | null;
  email?: string | null;
}

/** The account's display name, else its e-mail address before the at sign, else `fallback`. */
export function displayNameOf(account: NamedAccount | null | undefined, fallback = "User"): string {
  if (account?.displayName) return account.displayName;
  const local = account?.email?.split("@")[0];
  return local || fallback;
}

/** The capital that stands in for a missing picture. */
export function initialOf(name: string): string {
  return (Array.from(name)[0] ?? "").toUpperCase();
}
