import { invokeCommand } from "../shell/invoke";
import type { EncryptionAlgorithm } from "../shell/commands";

/** The one cipher the interface asks for; decryption reads the cipher from the payload. */
export const INTERFACE_CIPHER: EncryptionAlgorithm = "AES-256-GCM";

/** decrypt_text's answer when the password (or the payload) is wrong. */
export const WRONG_PASSWORD_TEXT = "Decryption failed — wrong password or corrupted data";

export function encryptText(plaintext: string, password: string): Promise<string> {
  return invokeCommand("encrypt_text", { plaintext, password, algorithm: INTERFACE_CIPHER });
}

export function decryptText(encoded: string, password: string): Promise<string> {
  return invokeCommand("decrypt_text", { encoded, password });
}
