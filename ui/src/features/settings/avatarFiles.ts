export const MAX_AVATAR_BYTES = 2 * 1024 * 1024;

export interface PresetAvatar {
  src: string;
  /** its number, for the label "Avatar N" */
  number: number;
}

export const PRESET_AVATARS: readonly PresetAvatar[] = Array.from({ length: 17 }, (_, i) => ({
  src: `/avatars/avatar${i + 1}.png`,
  number: i + 1,
}));

/** Why a chosen file cannot become the avatar (a `settings` key), or null when it can. */
export function avatarFileProblem(file: { type: string; size: number }): "selectImage" | "imageTooLarge" | null {
  if (!file.type.startsWith("image/")) return "selectImage";
  if (file.size > MAX_AVATAR_BYTES) return "imageTooLarge";
  return null;
}

export function readAsDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject(new Error("No data")));
    reader.onerror = () => reject(reader.error ?? new Error("The file could not be read"));
    reader.readAsDataURL(blob);
  });
}
