// The cleaned copy: exactly the EXIF segments and chunks go, all else stays.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "fixtures.hpp"
#include "image_privacy/commands.hpp"
#include "image_privacy/strip/jpeg_view.hpp"
#include "image_privacy/strip/metadata_strip.hpp"
#include "image_privacy/strip/png_view.hpp"
#include "support/invoke.hpp"

namespace ip = zelt::image_privacy;
using namespace zelt::image_privacy::fixtures;

namespace {

// The exact message strip returns both for a name without an accepted extension and for content
// that does not parse as the format the name implies; the tests compare it character for
// character.
const char* const k_unsupported = "Unsupported image format or failed to parse image. Ensure the image is JPEG or PNG.";

// Each test builds its own Parts, so no byte block is shared between tests. exif and xmp both use
// marker 0xE1, yet only exif and exif2 are expected to go, so the choice of what to drop rests on
// the segment's payload and not on its marker alone.
struct Parts {
    Bytes exif = exif_app1(camera_exif().build());
    Bytes exif2 = exif_app1(ExifWriter(true).ascii(Dir::ifd0, 0x010F, "Second").build());
    // The length is passed explicitly because the text holds an embedded NUL, at which the plain
    // const char* constructor would stop.
    Bytes xmp = jpeg_segment(0xE1, text_bytes(std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 42)));
    Bytes icc = jpeg_segment(0xE2, text_bytes(std::string("ICC_PROFILE\0\1\1data", 19)));
    Bytes iptc = jpeg_segment(0xED, text_bytes("Photoshop 3.0"));
    Bytes comment = jpeg_segment(0xFE, text_bytes("a comment"));
    Bytes jpeg = make_jpeg(16, 16, 3);
    Bytes png = make_png(4, 4, 2, 8);
    Bytes png_exif = png_chunk("eXIf", camera_exif().build());
    // A text chunk whose keyword reads Exif is expected to survive, so for PNG only the eXIf chunk
    // type counts as EXIF.
    Bytes png_text = png_chunk("tEXt", text_bytes(std::string("Exif\0GPS 40 N", 13)));
    Bytes png_time = png_chunk("tIME", {0x07, 0xE7, 7, 14, 9, 5, 0});
};

// Goes through the whole file command (reading, choosing the format by name, writing), while
// without_exif works on bytes already in memory.
zelt::Status strip(const std::string& in, const std::string& out) { return ip::strip_image_metadata(in, out); }

TEST(Strip, RemovesExactlyTheExifSegments) {
    Parts p;
    Bytes trailer = concat({{0xDE, 0xAD}, p.exif});  // after EOI: carried by the scan, kept
    // The two EXIF segments sit first and fourth with other segments between them, so the test
    // needs every EXIF segment removed, not just the first, and the kept ones in their original
    // order.
    Bytes input = concat({jpeg_with_segments(p.jpeg, {p.exif, p.xmp, p.icc, p.exif2, p.iptc, p.comment}), trailer});
    Bytes expected = concat({jpeg_with_segments(p.jpeg, {p.xmp, p.icc, p.iptc, p.comment}), trailer});
    auto out = ip::without_exif(input, ip::StripFormat::jpeg);
    // An empty result means the input did not parse; ContentThatDoesNotParse shows those cases.
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, expected);
    EXPECT_EQ(ip::without_exif(*out, ip::StripFormat::jpeg), *out) << "a second pass changes nothing";
    EXPECT_EQ(ip::without_exif(p.jpeg, ip::StripFormat::jpeg), p.jpeg) << "no EXIF: an identical copy";
}

TEST(Strip, RemovesExactlyTheExifChunks) {
    Parts p;
    Bytes input = concat({png_with_chunks(p.png, {p.png_text, p.png_exif, p.png_time}), text_bytes("tail")});
    Bytes expected = png_with_chunks(p.png, {p.png_text, p.png_time});  // the tail after IEND goes
    // The eXIf chunk sits between two kept chunks, so the copy must close the gap without
    // reordering them.
    auto out = ip::without_exif(input, ip::StripFormat::png);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, expected);
    EXPECT_EQ(ip::without_exif(*out, ip::StripFormat::png), *out);
}

TEST(Strip, BytesOutsideSegmentsBeforeTheScanAreDropped) {
    Parts p;
    // Fill bytes before a marker and a stray byte between segments.
    Bytes input = concat({{0xFF, 0xD8, 0xFF, 0xFF}, p.comment, {0x00}, Bytes(p.jpeg.begin() + 2, p.jpeg.end())});
    // The input is SOI, then 0xFF fill bytes running into the comment's own marker, then a stray
    // 0x00, then the clean image without its own SOI.
    auto out = ip::without_exif(input, ip::StripFormat::jpeg);
    ASSERT_TRUE(out);
    // The expected copy is SOI, the comment and the rest of the clean image. Both the fill bytes
    // and the stray byte vanish, so before the scan the copy is rebuilt from parsed segments and
    // not copied verbatim.
    EXPECT_EQ(*out, jpeg_with_segments(p.jpeg, {p.comment}));
}

TEST(Strip, AnEndMarkerBeforeAnyScanEndsTheImage) {
    Parts p;
    // SOI, an EXIF segment, a 0xDB table segment, EOI and a trailing "x". There is no scan at all.
    Bytes tables_only = concat({{0xFF, 0xD8}, p.exif, jpeg_segment(0xDB, Bytes(65, 1)), {0xFF, 0xD9}, text_bytes("x")});
    auto out = ip::without_exif(tables_only, ip::StripFormat::jpeg);
    ASSERT_TRUE(out);
    // The EXIF segment goes and so does the "x" after EOI. An end marker before any scan closes
    // the copy there, unlike the trailer after a scan, which is kept.
    EXPECT_EQ(*out, concat({{0xFF, 0xD8}, jpeg_segment(0xDB, Bytes(65, 1)), {0xFF, 0xD9}}));
}

TEST(Strip, ContentThatDoesNotParse) {
    Parts p;
    // Each case must make without_exif return empty. "segment past the end" declares 0x20 bytes
    // with only one present. A length field counts its own two bytes, so 1 is impossible even with
    // a valid scan after it. Segments with neither scan nor EOI are refused, unlike the
    // tables-only image. Cutting 12 bytes removes a data-less PNG chunk (length, type, CRC), here
    // IEND. A 30-byte cut ends inside the first chunk after the 8-byte signature. A length of
    // 0x80000000 exceeds the largest PNG chunk length.
    const std::tuple<const char*, Bytes, ip::StripFormat> cases[] = {
        {"png as jpeg", p.png, ip::StripFormat::jpeg},
        {"jpeg as png", p.jpeg, ip::StripFormat::png},
        {"empty", {}, ip::StripFormat::jpeg},
        {"segment past the end", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x20, 'E'}, ip::StripFormat::jpeg},
        {"segment length below 2", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01, 0xFF, 0xDA, 0, 2}, ip::StripFormat::jpeg},
        {"no scan, no end", concat({{0xFF, 0xD8}, p.comment}), ip::StripFormat::jpeg},
        {"png without IEND", Bytes(p.png.begin(), p.png.end() - 12), ip::StripFormat::png},
        {"png chunk past the end", Bytes(p.png.begin(), p.png.begin() + 30), ip::StripFormat::png},
        {"png chunk length over 2^31",
         concat({Bytes(p.png.begin(), p.png.begin() + 8), {0x80, 0, 0, 0}, text_bytes("IDAT")}), ip::StripFormat::png},
    };
    for (const auto& [name, bytes, format] : cases) EXPECT_FALSE(ip::without_exif(bytes, format)) << name;
}

// Matching is case-insensitive, and only .jpg, .jpeg and .png are accepted. A name that is only
// ".jpg" is refused like one without an extension. A PNG named .jpg fails because the content is
// parsed as the named format.
TEST(StripCommand, NamesDecideTheFormat) {
    Parts p;
    TempDir dir;
    Bytes jpeg = jpeg_with_segments(p.jpeg, {p.exif});
    Bytes png = png_with_chunks(p.png, {p.png_exif});
    const std::tuple<const char*, const Bytes*, bool> cases[] = {
        {"Photo.JPG", &jpeg, true},  {"photo.jpeg", &jpeg, true},    {"photo.Png", &png, true},
        {"photo.jpe", &jpeg, false}, {"photo.gif", &jpeg, false},    {"photo", &jpeg, false},
        {".jpg", &jpeg, false},      {"png-named.jpg", &png, false},
    };
    for (const auto& [name, content, accepted] : cases) {
        std::string in = dir.write(name, *content);
        // Each case writes to its own output name, so the existence check cannot see a file left
        // by an earlier case.
        std::string out = dir.file(std::string("out-") + name);
        auto r = strip(in, out);
        if (accepted) {
            EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error());
            // Every accepted input carries one EXIF block, so a successful strip must make the
            // copy strictly smaller.
            EXPECT_LT(read_file(out).size(), content->size()) << name;
        } else {
            ASSERT_FALSE(r) << name;
            EXPECT_EQ(r.error(), k_unsupported) << name;
            EXPECT_FALSE(std::filesystem::exists(out)) << name << ": nothing may be written";
        }
    }
}

// The copy is written as pieces of the input, more than one gathered write takes.
TEST(StripCommand, AFileOfThousandsOfSegmentsIsWrittenWholeAndInOrder) {
    Parts p;
    TempDir dir;
    std::vector<Bytes> segments;
    // i = 0, 500, 1000, 1500 and 2000 give five EXIF segments among 2495 comments, spread from
    // start to end.
    for (int i = 0; i < 2500; ++i)
        segments.push_back(i % 500 == 0 ? p.exif : jpeg_segment(0xFE, text_bytes("comment " + std::to_string(i))));
    const Bytes input = jpeg_with_segments(p.jpeg, segments);
    const std::string in = dir.write("many.jpg", input);
    const std::string out = dir.file("many-clean.jpg");
    ASSERT_TRUE(strip(in, out));
    // The file on disk must match the in-memory result exactly, so the write path adds, drops and
    // reorders nothing.
    EXPECT_EQ(read_file(out), *ip::without_exif(input, ip::StripFormat::jpeg));
}

TEST(StripCommand, FailuresAndTheFilesTheyLeave) {
    Parts p;
    TempDir dir;
    std::string in = dir.write("in.jpg", jpeg_with_segments(p.jpeg, {p.exif}));

    // The input is missing and also named .gif. The message is about reading, so the read failure
    // is reported before the name is judged.
    auto missing = strip(dir.file("gone.gif"), dir.file("o.gif"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Failed to read file: No such file or directory");

    // The failure text is the stage prefix followed by the system's error text for the output
    // path.
    auto no_folder = strip(in, dir.file("no/such/folder/out.jpg"));
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error(), "Failed to create output file: No such file or directory");

    auto onto_folder = strip(in, dir.path().string());
    ASSERT_FALSE(onto_folder);
    EXPECT_EQ(onto_folder.error(), "Failed to create output file: Is a directory");

    if (geteuid() != 0) {  // root writes anywhere
        std::string locked = dir.write("locked.jpg", text_bytes("keep me"));
        // The output is made read-only with known content. The strip must then fail and the old
        // content must survive.
        chmod(locked.c_str(), 0444);
        auto r = strip(in, locked);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Failed to create output file: Permission denied");
        EXPECT_EQ(read_file(locked), text_bytes("keep me"));
    }
    // Names containing ".zelt-" count as the writer's temporaries; none may outlast any of the
    // failures above.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".zelt-"), std::string::npos) << "temporary left behind";
}

TEST(StripCommand, ReplacesTheInputInPlaceAndKeepsPermissions) {
    Parts p;
    TempDir dir;
    std::string in = dir.write("self.png", png_with_chunks(p.png, {p.png_exif, p.png_text}));
    chmod(in.c_str(), 0640);
    // Input and output are the same path, so the whole input must be read before the file is
    // replaced. The 0640 mode set above is expected to remain.
    ASSERT_TRUE(strip(in, in));
    EXPECT_EQ(read_file(in), png_with_chunks(p.png, {p.png_text}));
    struct stat st {};
    stat(in.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Through a symbolic link the file it names is replaced, the link stays.
    std::string target = dir.write("target.png", text_bytes("old"));
    std::string link = dir.file("link.png");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // The output is a symbolic link. It must still be a link afterwards, and its target must hold
    // the copy.
    ASSERT_TRUE(strip(in, link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_file(target), read_file(in));
}

// Never more readable than its source: a new copy takes the source's bits
// less the umask; a file replaced keeps only those of its own the source has.
TEST(StripCommand, TheCopyIsNoMoreReadableThanItsSource) {
    Parts p;
    // Worked cases: source 0644 under umask 077 gives 0644 & ~077 = 0600. Source 0755 under umask
    // 022 stays 0755. With an existing 0600 file and a 0644 source the result is 0600 & 0644 =
    // 0600, and the reverse pairing also gives 0600.
    const struct {
        mode_t source;
        mode_t umask;
        std::optional<mode_t> existing;  // the file at outputPath before, if any
        mode_t expected;
    } cases[] = {
        {0600, 022, std::nullopt, 0600}, {0644, 077, std::nullopt, 0600}, {0640, 022, std::nullopt, 0640},
        {0755, 022, std::nullopt, 0755}, {0600, 022, 0644, 0600},         {0644, 022, 0600, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "source " << c.source << ", umask " << c.umask << ", existing "
                                        << c.existing.value_or(0));
        // A fresh directory per case means out.jpg exists only when the case writes it.
        TempDir dir;
        const std::string in = dir.write("in.jpg", jpeg_with_segments(p.jpeg, {p.exif}));
        const std::string out = dir.file("out.jpg");
        chmod(in.c_str(), c.source);
        if (c.existing) {
            dir.write("out.jpg", text_bytes("old"));
            chmod(out.c_str(), *c.existing);
        }
        // The umask is restored right after the call and before any ASSERT. An ASSERT leaves the
        // test early, which would otherwise leave the process with the case's umask.
        const mode_t umask_before = umask(c.umask);
        const auto stripped = strip(in, out);
        umask(umask_before);
        ASSERT_TRUE(stripped) << stripped.error();
        struct stat st {};
        ASSERT_EQ(stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
    }
}

TEST(StripCommand, ThroughTheDispatcher) {
    zelt::CommandTable table;
    // The host given here ends up at the start of the GPS link in scan reports, as checked below.
    ip::register_commands(table, "maps.example");
    zelt::testing::Invoker invoker;
    Parts p;
    TempDir dir;
    std::string in = dir.write("d.jpg", jpeg_with_segments(p.jpeg, {p.exif}));

    // The outer layer says whether the call was dispatched, the inner one carries the command's
    // own result. A successful strip answers JSON null.
    auto stripped = invoker.call(table, "strip_image_metadata", {{"path", in}, {"outputPath", dir.file("c.jpg")}});
    ASSERT_TRUE(stripped && *stripped);
    EXPECT_TRUE((*stripped)->is_null());

    auto report = invoker.call(table, "scan_image_metadata", {{"path", dir.file("c.jpg")}});
    ASSERT_TRUE(report && *report);
    EXPECT_EQ((**report)["hasExif"], false);
    // The report names the file by its last component, not the full path.
    EXPECT_EQ((**report)["fileName"], "c.jpg");

    // The original still carries GPS data, so the strip wrote a separate file and left the input
    // untouched.
    auto original = invoker.call(table, "scan_image_metadata", {{"path", in}});
    ASSERT_TRUE(original && *original);
    EXPECT_EQ((**original)["gps"]["googleMapsUrl"].get<std::string>().rfind("https://maps.example/maps?q=", 0), 0u);

    auto bad = invoker.call(table, "strip_image_metadata", {{"path", in}});
    ASSERT_TRUE(bad);
    EXPECT_FALSE(*bad) << "a missing argument is answered before the body runs";
}

}  // namespace
