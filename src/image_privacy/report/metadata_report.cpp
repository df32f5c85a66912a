/*
 * Builds the report for one photo and turns it into JSON. scan_image_metadata opens the path once
 * and reads everything from that descriptor: size, name and times from statx; the type from the
 * path's extension; dimensions and color layout from decode_picture when there is an extension;
 * and camera, settings and GPS text from the EXIF block read through a FileSource. Each fill step
 * overwrites only the fields it finds, so anything absent keeps its default from the header.
 * to_json then maps the structs to camel-case keys.
 */
#include "image_privacy/report/metadata_report.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <memory>
#include <variant>

#include <glib.h>

#include "image_privacy/bytes/byte_source.hpp"
#include "image_privacy/decoding/picture_decoder.hpp"
#include "image_privacy/exif/exif_block.hpp"
#include "image_privacy/exif/exif_container.hpp"
#include "image_privacy/report/exif_display.hpp"
#include "image_privacy/report/number_text.hpp"
#include "lib/os_error.hpp"
#include "lib/regular_file.hpp"
#include "lib/text.hpp"
#include "lib/utf8.hpp"

namespace zelt::image_privacy {
namespace {

// Deleter that releases strings allocated by GLib (here from g_utf8_strup) with g_free when the
// unique_ptr goes out of scope.
struct GFree {
    void operator()(gchar* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<gchar, GFree>;

// Formats epoch seconds in the local time zone as "YYYY-MM-DD HH:MM:SS". A time that localtime_r
// cannot convert, or text that does not fit the buffer, gives "Unknown", the same text the report
// uses when a time is absent.
std::string local_time_text(std::int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!::localtime_r(&t, &tm)) return "Unknown";
    char buf[64];
    if (std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm) == 0) return "Unknown";
    return buf;
}

// Removes every double quote anywhere in the text, not only a surrounding pair.
std::string without_quotes(std::string text) {
    std::erase(text, '"');
    return text;
}

// Upper-cases the extension only when it is valid UTF-8; invalid bytes report "UNKNOWN" as the
// extension text. Matching is done on the upper-cased form, so "jpg", "Jpeg" and "JPEG" all give
// JPEG, while a missing or empty extension falls through to Unknown and image/unknown.
void fill_file_type(FileProperties& p, const std::optional<std::string>& extension) {
    std::string upper = "UNKNOWN";
    if (extension && g_utf8_validate(extension->data(), static_cast<gssize>(extension->size()), nullptr)) {
        GString_ up(g_utf8_strup(extension->data(), static_cast<gssize>(extension->size())));
        upper = up.get();
    }
    p.file_type_extension = upper;
    if (upper == "PNG") {
        p.file_type = "PNG", p.mime_type = "image/png";
    } else if (upper == "JPG" || upper == "JPEG") {
        p.file_type = "JPEG", p.mime_type = "image/jpeg";
    } else if (upper == "GIF") {
        p.file_type = "GIF", p.mime_type = "image/gif";
    } else if (upper == "WEBP") {
        p.file_type = "WebP", p.mime_type = "image/webp";
    } else if (upper == "BMP") {
        p.file_type = "BMP", p.mime_type = "image/bmp";
    } else {
        p.file_type = "Unknown", p.mime_type = "image/unknown";
    }
}

void fill_picture(ImageMetadata& m, const Picture& pic) {
    auto w = std::to_string(pic.width), h = std::to_string(pic.height);
    m.dimensions = w + " x " + h;
    auto& p = m.file_properties;
    p.image_width = pic.width;
    p.image_height = pic.height;
    p.image_size = w + "x" + h;
    // Computed in double and shown to one decimal: 4000 x 3000 gives 12000000 / 1e6 = "12.0".
    p.megapixels = fixed_places(static_cast<double>(pic.width) * static_cast<double>(pic.height) / 1'000'000.0, 1);
    p.color_type = color_type_name(pic.layout);
    p.bit_depth = bit_depth_text(pic.layout);
}

// The decimal of a degrees/minutes/seconds value, when it has three rationals.
// Some phones write signed rationals; their magnitudes count, since the sign of
// a position comes from its reference alone.
std::optional<double> degrees(const ExifField& f) {
    // Fewer than three components cannot hold degrees, minutes and seconds.
    if (f.components() < 3) return std::nullopt;
    // The lambda is called only after the type check below, so it always reads the accessor that
    // matches the field's type.
    auto part = [&](std::uint32_t i) -> double {
        if (f.is(ExifType::rational)) return f.rational_at(i)->to_double();
        auto r = *f.srational_at(i);
        // A zero signed denominator yields an infinity or NaN here; fill_exif then gives no map
        // link for that position.
        return std::fabs(static_cast<double>(r.num)) / std::fabs(static_cast<double>(r.den));
    };
    if (!f.is(ExifType::rational) && !f.is(ExifType::srational)) return std::nullopt;
    // Example: 40/1, 26/1, 46/1 gives 40 + 26/60 + 46/3600 ≈ 40.4461.
    return part(0) + part(1) / 60.0 + part(2) / 3600.0;
}

// One axis of the position: the text, and the signed decimal when computed.
std::optional<double> fill_axis(const ExifBlock& block, std::uint16_t value_tag, std::uint16_t ref_tag,
                                std::string_view negative, std::string& text) {
    // The value tag decides everything: without it, neither the text nor the decimal is set, and
    // the output string keeps its previous content.
    const ExifField* value = block.primary(Directory::gps, value_tag);
    if (!value) return std::nullopt;
    const ExifField* ref = block.primary(Directory::gps, ref_tag);
    // With no reference field, the text is the value followed by a space, and the decimal stays
    // positive.
    std::string r = ref ? without_quotes(display_text(*ref)) : std::string();
    text = display_text(*value) + " " + r;
    auto decimal = degrees(*value);
    // The sign flips only when the trimmed reference equals the negative letter, so "S" turns
    // 33.86 into -33.86; any other reference keeps the value positive.
    if (decimal && trim(r) == negative) *decimal = -*decimal;
    return decimal;
}

// has_exif and the field count are set whenever a block was read, even if none of the tags below
// is present.
void fill_exif(ImageMetadata& m, const ExifBlock& block, std::string_view maps_host) {
    m.has_exif = true;
    m.exif_field_count = static_cast<std::uint32_t>(block.fields().size());
    // Display form of the primary field for a tag in one directory, or nullopt when the tag is
    // absent, so that set and set_bare leave the default alone.
    auto text = [&](Directory d, std::uint16_t tag) -> std::optional<std::string> {
        const ExifField* f = block.primary(d, tag);
        if (!f) return std::nullopt;
        return display_text(*f);
    };
    // Adds the unit text only when a value exists: "2.8" becomes "f/2.8" and "1/60" becomes "1/60
    // s".
    auto set = [](std::string& out, const std::optional<std::string>& v, std::string_view before = {},
                  std::string_view after = {}) {
        if (v) out = std::string(before) + *v + std::string(after);
    };
    auto set_bare = [](std::string& out, const std::optional<std::string>& v) {
        if (v) out = without_quotes(*v);
    };
    using D = Directory;
    // Camera names lose their quotes; the dates and settings below keep their display form
    // unchanged.
    set_bare(m.camera.make, text(D::tiff, 0x010F));
    set_bare(m.camera.model, text(D::tiff, 0x0110));
    set_bare(m.camera.software, text(D::tiff, 0x0131));
    set(m.datetime.original, text(D::exif, 0x9003));
    set(m.datetime.digitized, text(D::exif, 0x9004));
    auto& s = m.settings;
    set(s.aperture, text(D::exif, 0x829D), "f/");
    set(s.exposure, text(D::exif, 0x829A), {}, " s");
    set(s.iso, text(D::exif, 0x8827), "ISO ");
    set(s.focal_length, text(D::exif, 0x920A), {}, " mm");
    set(s.flash, text(D::exif, 0x9209));
    set(s.white_balance, text(D::exif, 0xA403));
    set(s.orientation, text(D::tiff, 0x0112));
    set(s.x_resolution, text(D::tiff, 0x011A));
    set(s.y_resolution, text(D::tiff, 0x011B));
    set(s.resolution_unit, text(D::tiff, 0x0128));

    // The location message depends only on the latitude value tag being present, even when
    // longitude is missing.
    auto lat = fill_axis(block, 0x0002, 0x0001, "S", m.gps.latitude);
    if (block.primary(D::gps, 0x0002)) m.gps.location = "GPS Location Found";
    auto lon = fill_axis(block, 0x0004, 0x0003, "W", m.gps.longitude);
    // Each decimal stays at its 0.0 default when its coordinate is missing or cannot be computed.
    if (lat) m.gps.latitude_decimal = *lat;
    if (lon) m.gps.longitude_decimal = *lon;
    // A position with an infinite or undefined coordinate points nowhere.
    if (lat && lon && std::isfinite(*lat) && std::isfinite(*lon))
        m.gps.google_maps_url =
            "https://" + std::string(maps_host) + "/maps?q=" + shortest_decimal(*lat) + "," + shortest_decimal(*lon);
}

// JSON has no infinity or NaN, so such decimals are written as null.
nlohmann::ordered_json number(double v) {
    return std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

// Uses megabytes from exactly 1048576 bytes up and kilobytes below, both with two places: 1536
// gives "1.50 KB", 1048576 gives "1.00 MB" and 0 gives "0.00 KB".
SizeTexts size_texts(std::uint64_t n) {
    double kb = static_cast<double>(n) / 1024.0;
    double mb = static_cast<double>(n) / 1048576.0;
    bool use_mb = mb >= 1.0;
    std::string num = fixed_places(use_mb ? mb : kb, 2) + (use_mb ? " MB" : " KB");
    return {num, num + " (" + std::to_string(n) + " bytes)"};
}

// Splits on '/' and keeps the last piece that is neither empty nor ".", so "a/b/" and "a/b/." both
// give "b". A final ".." gives "", and so do an empty path and "/".
std::string last_component(std::string_view path) {
    std::string_view last;
    std::size_t pos = 0;
    // Runs while pos <= size so that the piece after the last slash is seen; pos = size + 1 ends
    // the loop.
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view piece = path.substr(pos, slash - pos);
        if (!piece.empty() && piece != ".") last = piece;
        pos = slash + 1;
    }
    if (last == "..") return {};
    return std::string(last);
}

std::optional<std::string> path_extension(std::string_view path) {
    std::string name = last_component(path);
    auto dot = name.rfind('.');
    // A dot in first position marks a hidden name, not an extension, so ".png" has none. "photo."
    // yields an empty extension, which fill_file_type reports as Unknown.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

// Fields are emitted as stored, so strings a scan left empty appear as "" and missing positions as
// 0.0.
nlohmann::ordered_json to_json(const ImageMetadata& r) {
    const auto& g = r.gps;
    const auto& c = r.camera;
    const auto& d = r.datetime;
    const auto& s = r.settings;
    const auto& p = r.file_properties;
    // The answer's shape, its names in the order the page has always received
    // them.
    return {
        {"fileName", r.file_name},
        {"fileSize", r.file_size},
        {"dimensions", r.dimensions},
        {"gps",
         {{"latitude", g.latitude},
          {"longitude", g.longitude},
          {"latitudeDecimal", number(g.latitude_decimal)},
          {"longitudeDecimal", number(g.longitude_decimal)},
          {"location", g.location},
          {"googleMapsUrl", g.google_maps_url}}},
        {"camera", {{"make", c.make}, {"model", c.model}, {"software", c.software}}},
        {"datetime",
         {{"original", d.original},
          {"digitized", d.digitized},
          {"modified", d.modified},
          {"accessed", d.accessed},
          {"created", d.created}}},
        {"settings",
         {{"aperture", s.aperture},
          {"exposure", s.exposure},
          {"iso", s.iso},
          {"focalLength", s.focal_length},
          {"flash", s.flash},
          {"whiteBalance", s.white_balance},
          {"orientation", s.orientation},
          {"xResolution", s.x_resolution},
          {"yResolution", s.y_resolution},
          {"resolutionUnit", s.resolution_unit}}},
        {"fileProperties",
         {{"fileType", p.file_type},
          {"fileTypeExtension", p.file_type_extension},
          {"mimeType", p.mime_type},
          {"bitDepth", p.bit_depth},
          {"colorType", p.color_type},
          {"imageWidth", p.image_width},
          {"imageHeight", p.image_height},
          {"imageSize", p.image_size},
          {"megapixels", p.megapixels},
          {"fileSizeBytes", p.file_size_bytes},
          {"fileSizeDisplay", p.file_size_display}}},
        {"hasExif", r.has_exif},
        {"exifFieldCount", r.exif_field_count},
    };
}

Result<ImageMetadata> scan_image_metadata(const std::string& path, std::string_view maps_host) {
    ImageMetadata m;
    // One descriptor serves every read below, so the picture decoded, the
    // block read and the facts reported are those of the same file.
    auto opened = open_regular_file(path);
    // A failed stat of the opened file and a failed open are reported with different prefixes.
    if (const auto* failure = std::get_if<OpenFailure>(&opened)) {
        const bool stat_failed = failure->stage == OpenFailure::Stage::stat;
        return fail((stat_failed ? "Failed to read metadata: " : "Failed to open file: ") + failure->text());
    }
    const UniqueFd& fd = std::get<RegularFile>(opened).fd;
    // statx for the birth time, which fstat does not give.
    struct statx stx {};
    // An empty path with AT_EMPTY_PATH makes statx describe the descriptor itself rather than a
    // name.
    if (::statx(fd.get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
        return fail("Failed to read metadata: " + os_error_text(errno));
    auto sizes = size_texts(stx.stx_size);
    m.file_size = sizes.short_text;
    m.file_properties.file_size_bytes = stx.stx_size;
    m.file_properties.file_size_display = sizes.display_text;
    m.file_name = to_valid_utf8(last_component(path));
    // statx may leave a requested field unfilled (the birth time depends on the file system), so
    // each time is taken only when its bit is set in stx_mask; otherwise it stays "Unknown".
    if (stx.stx_mask & STATX_MTIME) m.datetime.modified = local_time_text(stx.stx_mtime.tv_sec);
    if (stx.stx_mask & STATX_ATIME) m.datetime.accessed = local_time_text(stx.stx_atime.tv_sec);
    if (stx.stx_mask & STATX_BTIME) m.datetime.created = local_time_text(stx.stx_btime.tv_sec);
    // The extension chooses both the reported type and the decoder. With no extension the picture
    // is not decoded, and the dimension fields stay "Unknown".
    const auto extension = path_extension(path);
    fill_file_type(m.file_properties, extension);

    if (extension)
        if (auto picture = decode_picture(fd.get(), *extension)) fill_picture(m, *picture);

    // A block that cannot be read or parsed simply leaves the EXIF fields empty.
    FileSource content(fd.get(), stx.stx_size);
    if (auto block = read_exif(content)) fill_exif(m, *block, maps_host);
    // fill_exif sets the location only when a latitude value exists, so this line covers both a
    // file with no EXIF and EXIF without GPS.
    if (m.gps.location.empty()) m.gps.location = "No GPS Location";
    return m;
}

}  // namespace zelt::image_privacy
