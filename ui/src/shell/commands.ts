// The back-end's eleven commands: each name with its named arguments and the
// value it answers. invokeCommand takes its types from here, so a misspelt
// command or argument fails the type check instead of the call.
import type { Channel } from "./events";

export type EncryptionAlgorithm = "AES-256-GCM" | "ChaCha20-Poly1305" | "AES-128-CBC";

/** Both scans answer this record; keys as the back-end writes them. */
export interface ScanStats {
  malicious: number;
  suspicious: number;
  harmless: number;
  undetected: number;
}

export interface Detection {
  engine: string;
  result: string;
  category: string;
}

export interface ScanResult {
  target: string;
  status: string;
  reputation: number;
  categories: string[];
  detections: Detection[];
  scan_date: string;
  /** files only */
  file_size: number | null;
  /** files only */
  file_hash: string | null;
  stats: ScanStats;
}

export interface GpsData {
  latitude: string;
  longitude: string;
  /** null when the picture's position is not a finite number */
  latitudeDecimal: number | null;
  longitudeDecimal: number | null;
  location: string;
  googleMapsUrl: string;
}

export interface CameraData {
  make: string;
  model: string;
  software: string;
}

export interface DatetimeData {
  original: string;
  digitized: string;
  modified: string;
  accessed: string;
  created: string;
}

export interface CameraSettings {
  aperture: string;
  exposure: string;
  iso: string;
  focalLength: string;
  flash: string;
  whiteBalance: string;
  orientation: string;
  xResolution: string;
  yResolution: string;
  resolutionUnit: string;
}

export interface FileProperties {
  fileType: string;
  fileTypeExtension: string;
  mimeType: string;
  bitDepth: string;
  colorType: string;
  imageWidth: number;
  imageHeight: number;
  imageSize: string;
  megapixels: string;
  fileSizeBytes: number;
  fileSizeDisplay: string;
}

export interface ImageMetadata {
  fileName: string;
  fileSize: string;
  dimensions: string;
  gps: GpsData;
  camera: CameraData;
  datetime: DatetimeData;
  settings: CameraSettings;
  fileProperties: FileProperties;
  hasExif: boolean;
  exifFieldCount: number;
}

export interface ChatWithAiMessage {
  role: "system" | "user" | "assistant";
  content: string;
}

export interface CommandMap {
  greet: { args: { name: string }; answer: string };
  /** answers the encrypted-payload text */
  encrypt_text: { args: { plaintext: string; password: string; algorithm: EncryptionAlgorithm }; answer: string };
  /** answers the plaintext */
  decrypt_text: { args: { encoded: string; password: string }; answer: string };
  scan_image_metadata: { args: { path: string }; answer: ImageMetadata };
  strip_image_metadata: { args: { path: string; outputPath: string }; answer: null };
  scan_url: { args: { url: string }; answer: ScanResult };
  scan_file: { args: { filePath: string }; answer: ScanResult };
  /** streams the answer's text pieces through the channel; answers null at the end */
  chat_with_ai: { args: { messages: ChatWithAiMessage[]; onChunk: Channel<string> }; answer: null };
  /** true when written, false when the user cancelled the save dialog */
  save_diagram: { args: { fileName: string; contentBase64: string }; answer: boolean };
  write_to_pty: { args: { data: string }; answer: null };
  resize_pty: { args: { rows: number; cols: number }; answer: null };
}

export type CommandName = keyof CommandMap;
export type CommandArgs<N extends CommandName> = CommandMap[N]["args"];
export type CommandAnswer<N extends CommandName> = CommandMap[N]["answer"];

/** The shell's own operations ("plugin:window|minimize", ...), outside the command table. */
export type ShellOperation = `plugin:${string}|${string}`;
