// Download and copy-as-picture of a drawn diagram. Their texts are English in
// both interface languages, as the diagram view's own texts are.
import { invokeCommand } from "@/shell/invoke";
import { utf8ToBase64 } from "@/lib/base64";
import { DIAGRAM_BACKGROUND, diagramSize, exportDiagramSvg, withOuterSize } from "./svgExport";

const PICTURE_SCALE = 3;

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && "message" in error) return String(error.message);
  return String(error);
}

export async function downloadDiagram(area: Element | null): Promise<void> {
  const svg = exportDiagramSvg(area);
  if (svg === null) {
    window.alert("No diagram found to save. Please wait for the diagram to finish rendering.");
    return;
  }
  try {
    const saved = await invokeCommand("save_diagram", {
      fileName: "zelt-diagram.svg",
      contentBase64: utf8ToBase64(svg),
    });
    if (!saved) console.log("Save cancelled by user.");
  } catch (error) {
    console.error("Download error:", error);
    window.alert(`Download failed: ${messageOf(error)}`);
  }
}

function loadPicture(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = (event) => reject(new Error(`Image load failed: ${String(event)}`));
    image.src = src;
  });
}

function canvasPng(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("Canvas blob failed"))), "image/png"),
  );
}

/** The PNG of the exported diagram at `width` by `height` pixels, on the diagram's background. */
async function diagramPng(svg: string, width: number, height: number): Promise<Blob> {
  const picture = await loadPicture(`data:image/svg+xml;base64,${utf8ToBase64(withOuterSize(svg, width, height))}`);
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("No canvas context");
  context.fillStyle = DIAGRAM_BACKGROUND;
  context.fillRect(0, 0, width, height);
  context.drawImage(picture, 0, 0, width, height);
  return canvasPng(canvas);
}

/**
 * Resolves true once the picture is on the clipboard; false when the user was
 * told why not. Must be called straight from the click: the webview accepts a
 * clipboard write only while the click's gesture lasts, so the write starts at
 * once with the picture still to come.
 */
export async function copyDiagramAsPicture(area: Element | null): Promise<boolean> {
  const svg = exportDiagramSvg(area);
  const drawn = area?.querySelector("svg");
  if (svg === null || !drawn) {
    window.alert("No diagram found. Please wait for the diagram to finish rendering.");
    return false;
  }
  // The clipboard answers a failed picture with its own refusal; the picture's error is the one to tell.
  let pictureFailure: unknown = null;
  try {
    const size = diagramSize(drawn);
    const png = diagramPng(svg, Math.round(size.width * PICTURE_SCALE), Math.round(size.height * PICTURE_SCALE)).catch((error: unknown) => {
      pictureFailure = error;
      throw error;
    });
    png.catch(() => undefined); // told below, through the write
    await navigator.clipboard.write([new ClipboardItem({ "image/png": png })]);
    return true;
  } catch (refusal) {
    const error = pictureFailure ?? refusal;
    console.error("Copy error:", error);
    const text = messageOf(error);
    window.alert(
      /Tainted|tainted/.test(text)
        ? "Cannot copy complex diagrams with HTML content. Please use the Download button instead — it saves a perfect quality SVG file that you can open and paste anywhere."
        : `Copy failed: ${text}`,
    );
    return false;
  }
}
