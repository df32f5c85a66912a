import { invokeCommand } from "../shell/invoke";

/** The one cipher the interface asks for; decryption reads the cipher from the payload. */
export const INTERFACE_CIPHER = "AES-256-GCM";

/** decrypt_text's answer when the password (or the payload) is wrong. */
export const WRONG_PASSWORD_TEXT = "Decryption failed — wrong password or corrupted data";

export function encryptText(plaintext: string, password: string): Promise<string> {
  return invokeCommand<string>("encrypt_text", { plaintext, password, algorithm: INTERFACE_CIPHER });
}

export function decryptText(encoded: string, password: string): Promise<string> {
  return invokeCommand<string>("decrypt_text", { encoded, password });
}

/** Command failures arrive as bare texts; anything else keeps its message. */
export function errorText(error: unknown): string | undefined {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return undefined;
}
