#pragma once
// The photo report: file-system facts, the decoded picture, the main EXIF
// fields and the GPS position with a map link.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace zelt::image_privacy {

struct GpsData {
    std::string latitude;
    std::string longitude;
    double latitude_decimal = 0.0;
    double longitude_decimal = 0.0;
    std::string location;
    std::string google_maps_url;
};

struct CameraData {
    std::string make;
    std::string model;
    std::string software;
};

struct DatetimeData {
    std::string original;
    std::string digitized;
    std::string modified = "Unknown";
    std::string accessed = "Unknown";
    std::string created = "Unknown";
};

struct CameraSettings {
    std::string aperture;
    std::string exposure;
    std::string iso;
    std::string focal_length;
    std::string flash;
    std::string white_balance;
    std::string orientation;
    std::string x_resolution;
    std::string y_resolution;
    std::string resolution_unit;
};

struct FileProperties {
    std::string file_type;
    std::string file_type_extension;
    std::string mime_type;
    std::string bit_depth = "Unknown";
    std::string color_type = "Unknown";
    std::uint32_t image_width = 0;
    std::uint32_t image_height = 0;
    std::string image_size = "Unknown";
    std::string megapixels = "Unknown";
    std::uint64_t file_size_bytes = 0;
    std::string file_size_display;
};

struct ImageMetadata {
    std::string file_name;
    std::string file_size;
    std::string dimensions = "Unknown";
    GpsData gps;
    CameraData camera;
    DatetimeData datetime;
    CameraSettings settings;
    FileProperties file_properties;
    bool has_exif = false;
    std::uint32_t exif_field_count = 0;
};

// Camel-case keys in declaration order; a non-finite decimal becomes null.
nlohmann::ordered_json to_json(const ImageMetadata& report);

// Reads the file at path (used as given) into a report; the map link uses
// maps_host. Errors: "Failed to open file: ..." and "Failed to read metadata: ...".
Result<ImageMetadata> scan_image_metadata(const std::string& path, std::string_view maps_host);

// The pieces of the report that stand alone.
struct SizeTexts {
    std::string short_text;    // "1.00 MB"
    std::string display_text;  // "1.00 MB (1048576 bytes)"
};
SizeTexts size_texts(std::uint64_t bytes);

std::string last_component(std::string_view path);  // as bytes, "" when none
// The extension of the last component, nullopt when there is none.
std::optional<std::string> path_extension(std::string_view path);

}  // namespace zelt::image_privacy
