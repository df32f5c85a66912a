/*
 * Removes EXIF from a JPEG or PNG and writes the result. without_exif_pieces parses the bytes with
 * the matching view, erases the EXIF entries and returns pieces that still point into the input,
 * so the input must stay alive until the pieces are joined or written. strip_image_metadata reads
 * the whole source into memory, picks the format from the path's extension and hands the pieces to
 * replace_file.
 */
#include "image_privacy/strip/metadata_strip.hpp"

#include <sys/stat.h>

#include <variant>

#include "image_privacy/bytes/picture_file.hpp"
#include "image_privacy/report/metadata_report.hpp"
#include "image_privacy/strip/jpeg_view.hpp"
#include "image_privacy/strip/png_view.hpp"
#include "lib/file_write.hpp"
#include "lib/regular_file.hpp"
#include "lib/text.hpp"

namespace zelt::image_privacy {

std::optional<BytePieces> without_exif_pieces(std::span<const std::uint8_t> data, StripFormat format) {
    // Any format other than jpeg is handled as PNG.
    if (format == StripFormat::jpeg) {
        auto view = parse_jpeg(data);
        if (!view) return std::nullopt;
        // Erases every matching segment, not just the first one.
        std::erase_if(view->segments, [](const JpegSegment& s) { return is_exif_segment(s); });
        return jpeg_pieces(*view);
    }
    auto view = parse_png(data);
    if (!view) return std::nullopt;
    std::erase_if(view->chunks, [](const PngChunk& c) { return c.is_type("eXIf"); });
    return png_pieces(*view);
}

std::optional<std::vector<std::uint8_t>> without_exif(std::span<const std::uint8_t> data, StripFormat format) {
    auto pieces = without_exif_pieces(data, format);
    if (!pieces) return std::nullopt;
    return pieces->joined();
}

Status strip_image_metadata(const std::string& path, const std::string& output_path) {
    auto opened = open_regular_file(path);
    if (const auto* failure = std::get_if<OpenFailure>(&opened)) return fail("Failed to read file: " + failure->text());
    const auto& [fd, st] = std::get<RegularFile>(opened);
    // The cleaned pieces point into data, which lives until replace_file has written them. Because
    // the source is already in memory, output_path may be the source path itself.
    auto data = read_prefix(fd.get(), static_cast<std::uint64_t>(st.st_size));
    if (!data) return fail("Failed to read file: " + data.error());
    // Lower-casing lets "JPG" and "Png" be recognised; a path without an extension gives "" and no
    // format.
    const std::string ext = ascii_lower(path_extension(path).value_or(""));
    std::optional<StripFormat> format;
    if (ext == "jpg" || ext == "jpeg") format = StripFormat::jpeg;
    if (ext == "png") format = StripFormat::png;
    std::optional<BytePieces> cleaned;
    // An unknown format and a failed parse end in the same message.
    if (format) cleaned = without_exif_pieces(*data, *format);
    if (!cleaned) return fail("Unsupported image format or failed to parse image. Ensure the image is JPEG or PNG.");
    // A target that exists must be a file to replace (through a link it names
    // one); renaming over a device or a FIFO would take its place.
    struct stat target {};
    // stat follows symbolic links, so a link is judged by what it names. A missing target passes
    // this check and is created.
    if (::stat(output_path.c_str(), &target) == 0)
        if (auto refused = not_regular_reason(target.st_mode)) return fail("Failed to create output file: " + *refused);
    // Never more readable than its source: the copy takes the source's
    // permission bits, as a copy tool keeping modes would.
    if (auto failure = replace_file(output_path, cleaned->pieces, st.st_mode & 0777)) {
        // Failure to create the file and failure to write it get different messages.
        if (failure->stage == ReplaceFailure::Stage::create)
            return fail("Failed to create output file: " + failure->text);
        return fail(std::string(*format == StripFormat::jpeg ? "Failed to write jpeg: " : "Failed to write png: ") +
                    failure->text);
    }
    return ok_status();
}

}  // namespace zelt::image_privacy
