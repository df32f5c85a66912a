import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import type { ImageMetadata } from "@/shell/commands";

const mocks = vi.hoisted(() => ({ invoke: vi.fn(), open: vi.fn(), save: vi.fn(), openUrl: vi.fn(), track: vi.fn() }));
vi.mock("@/shell/invoke", () => ({ invokeCommand: mocks.invoke }));
vi.mock("@/shell/dialog", () => ({ openFileDialog: mocks.open, saveFileDialog: mocks.save }));
vi.mock("@/shell/opener", () => ({ openExternalUrl: mocks.openUrl }));
vi.mock("@/hooks/useTrackActivity", () => ({ useTrackActivity: () => mocks.track }));

import { renderPage } from "@/testing/renderPage";
import PhotoMetadataPage from "./PhotoMetadataPage";
import { IMAGE_HISTORY_KEY } from "./photoRules";

function report(mapUrl: string): ImageMetadata {
  return {
    fileName: "holiday.photo.jpeg",
    fileSize: "4.36 KB",
    dimensions: "96 x 64",
    gps: {
      latitude: "40 deg 26 min 46.302 sec N",
      longitude: "79 deg 56 min 55.9 sec W",
      latitudeDecimal: 40.446195,
      longitudeDecimal: -79.948862,
      location: "GPS Location Found",
      googleMapsUrl: mapUrl,
    },
    camera: { make: "Canon", model: "", software: "" },
    datetime: { original: "", digitized: "", modified: "m", accessed: "a", created: "c" },
    settings: {
      aperture: "",
      exposure: "",
      iso: "",
      focalLength: "",
      flash: "",
      whiteBalance: "",
      orientation: "",
      xResolution: "",
      yResolution: "",
      resolutionUnit: "",
    },
    fileProperties: {
      fileType: "JPEG",
      fileTypeExtension: "JPEG",
      mimeType: "image/jpeg",
      bitDepth: "8",
      colorType: "RGB",
      imageWidth: 96,
      imageHeight: 64,
      imageSize: "96x64",
      megapixels: "0.0",
      fileSizeBytes: 4462,
      fileSizeDisplay: "4.36 KB (4462 bytes)",
    },
    hasExif: true,
    exifFieldCount: 9,
  };
}

const stored = () => JSON.parse(localStorage.getItem(IMAGE_HISTORY_KEY) ?? "[]") as { status: string }[];

async function scanned(mapUrl = "https://maps.example/maps?q=40.446195,-79.948862") {
  mocks.open.mockResolvedValue(["/photos/holiday.photo.jpeg"]);
  mocks.invoke.mockResolvedValueOnce(report(mapUrl));
  renderPage("/dashboard/metadata", <PhotoMetadataPage />);
  fireEvent.click(screen.getByTestId("pick-photo"));
  await screen.findByTestId("photo-report");
}

beforeEach(() => {
  localStorage.clear();
  for (const fn of Object.values(mocks)) fn.mockReset();
  mocks.track.mockResolvedValue(undefined);
});
afterEach(cleanup);

describe("photo metadata page", () => {
  it("proposes the cleaned name with its one extension; a cancelled save changes nothing, a saved one marks the scan cleaned", async () => {
    await scanned();
    expect(mocks.invoke).toHaveBeenCalledWith("scan_image_metadata", { path: "/photos/holiday.photo.jpeg" });
    mocks.save.mockResolvedValueOnce(null);
    fireEvent.click(screen.getByTestId("clean-photo"));
    await waitFor(() =>
      expect(mocks.save).toHaveBeenCalledWith({
        filters: [{ name: "Image", extensions: ["jpeg"] }],
        defaultPath: "holiday.photo_cleaned.jpeg",
      }),
    );
    await waitFor(() => expect(screen.getByTestId("clean-photo").textContent).toContain("Clean Photo!"));
    expect(stored()[0].status).toBe("has_exif");

    mocks.save.mockResolvedValueOnce("/out/clean.jpeg");
    mocks.invoke.mockResolvedValueOnce(null);
    fireEvent.click(screen.getByTestId("clean-photo"));
    await screen.findByTestId("photo-cleaned");
    expect(mocks.invoke).toHaveBeenLastCalledWith("strip_image_metadata", {
      path: "/photos/holiday.photo.jpeg",
      outputPath: "/out/clean.jpeg",
    });
    expect(screen.getByTestId("report-title").textContent).toBe("CLEANED & SAFE!");
    expect(screen.getByTestId("counter-risks").textContent).toBe("2");
    expect(stored()[0].status).toBe("cleaned");
  });

  it("keeps the report and the record when reporting fails, and shows the failure in the report", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    mocks.track.mockRejectedValueOnce(new Error("offline"));
    await scanned();
    expect((await screen.findByTestId("error-text")).textContent).toBe("offline");
    expect(screen.getByTestId("report-title").textContent).toBe("SECRETS FOUND!");
    expect(stored()).toHaveLength(1);
  });

  it.each([
    ["an https link", "https://maps.example/maps?q=1,2", true],
    ["a plain http link", "http://maps.example/maps?q=1,2", false],
    ["a script address", "javascript:alert(1)", false],
  ])("offers the map for %s only when it is https", async (_, url, offered) => {
    await scanned(url);
    const button = screen.queryByTestId("view-on-map");
    expect(button !== null).toBe(offered);
    if (button) {
      mocks.openUrl.mockResolvedValue(undefined);
      fireEvent.click(button);
      expect(mocks.openUrl).toHaveBeenCalledWith(url);
    }
  });
});
