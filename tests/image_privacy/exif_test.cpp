// The EXIF reader: directory structure, damaged blocks, containers, and the
// display texts of the fields the report shows.
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.hpp"
#include "image_privacy/exif/exif_block.hpp"
#include "image_privacy/exif/exif_container.hpp"
#include "image_privacy/report/exif_display.hpp"

namespace ip = zelt::image_privacy;
using namespace zelt::image_privacy::fixtures;

namespace {

// Throws with the reader's reason, so a refused block fails the test with a message instead of an
// empty result.
ip::ExifBlock parse_ok(const Bytes& block) {
    auto parsed = ip::ExifBlock::parse(block);
    if (!parsed) throw std::runtime_error("block refused: " + parsed.error());
    return std::move(parsed).value();
}

// One row of the display table: the directory and tag to write, the writer call that fills them,
// and the exact text display_text must give.
struct DisplayCase {
    const char* name;
    Dir dir;
    std::uint16_t tag;
    std::function<void(ExifWriter&, Dir, std::uint16_t)> write;
    const char* expected;
};

// Every Dir other than exif, gps and interop, IFD1 included, maps to tiff, so primary() is what
// keeps thumbnail fields apart from the main image's.
ip::Directory directory_of(Dir d) {
    switch (d) {
        case Dir::exif: return ip::Directory::exif;
        case Dir::gps: return ip::Directory::gps;
        case Dir::interop: return ip::Directory::interop;
        default: return ip::Directory::tiff;
    }
}

// As the table shows, text("") displays as "\"\"" while text("", true) displays nothing.
auto text(std::string s, bool raw = false) {
    return [s, raw](ExifWriter& w, Dir d, std::uint16_t t) { w.ascii(d, t, s, raw); };
}
auto shorts(std::vector<std::uint16_t> v) {
    return [v](ExifWriter& w, Dir d, std::uint16_t t) { w.shorts(d, t, v); };
}
auto rats(std::vector<std::pair<std::uint32_t, std::uint32_t>> v) {
    return [v](ExifWriter& w, Dir d, std::uint16_t t) { w.rationals(d, t, v); };
}

// Each rule is keyed on directory and tag together; the GPS tags reuse the small numbers 1 and 2,
// and the last table row shows that a tag number outside its directory gets only the generic rule.
constexpr std::uint16_t k_make = 0x010F, k_orientation = 0x0112, k_xres = 0x011A, k_unit = 0x0128;
constexpr std::uint16_t k_exposure = 0x829A, k_fnumber = 0x829D, k_iso = 0x8827, k_original = 0x9003, k_flash = 0x9209,
                        k_focal = 0x920A, k_white = 0xA403;
constexpr std::uint16_t k_lat_ref = 0x0001, k_lat = 0x0002;

// Worked rows: "exposure reduced" 10/1250 divides by 10 to 1/125; "exposure inexact" 3/10 has no
// numerator-1 form, so it shows 1 over 10/3 = 3.3333333333333335; "degrees" shows 46302/1000 as
// 46.302 sec; flash 0x59 sets bit 0 (fired), bits 3–4 = 3 (auto) and bit 6 (red-eye).
const DisplayCase k_display_cases[] = {
    // generic rule
    {"text quoted", Dir::ifd0, k_make, text("Canon"), "\"Canon\""},
    {"quote and backslash escaped", Dir::ifd0, k_make, text("Foo\"Ba\\r"), "\"Foo\\\"Ba\\\\r\""},
    {"other bytes as hex", Dir::ifd0, k_make, text("caf\xc3\xa9\x01"), "\"caf\\xc3\\xa9\\x01\""},
    {"several texts", Dir::ifd0, k_make, text(std::string("A\0B", 3)), "\"A\", \"B\""},
    {"text without NUL", Dir::ifd0, k_make, text("Nikon", true), "\"Nikon\""},
    {"empty text", Dir::ifd0, k_make, text(""), "\"\""},
    {"no text at all", Dir::ifd0, k_make, text("", true), ""},
    {"NUL padding after the text", Dir::ifd0, k_make, text(std::string("CYBERSHOT\0\0\0\0", 13), true),
     "\"CYBERSHOT\""},
    {"empty piece between texts", Dir::ifd0, k_make, text(std::string("A\0\0B", 4)), "\"A\", \"\", \"B\""},
    {"integers", Dir::exif, k_iso, shorts({100, 200}), "100, 200"},
    {"long", Dir::exif, k_iso, [](ExifWriter& w, Dir d, std::uint16_t t) { w.longs(d, t, {4000000000u}); },
     "4000000000"},
    {"signed", Dir::exif, k_iso,
     [](ExifWriter& w, Dir d, std::uint16_t t) {
         // A signed short type, so -5 keeps its sign.
         w.sshorts(d, t, {-5, 7});
     },
     "-5, 7"},
    {"rational generic", Dir::ifd0, k_make, rats({{72, 1}, {1, 3}}), "72/1, 1/3"},
    {"signed rational", Dir::ifd0, k_make,
     [](ExifWriter& w, Dir d, std::uint16_t t) {
         // The sign sits in the numerator and is shown there.
         w.srationals(d, t, {{-1, 3}});
     },
     "-1/3"},
    {"undefined as hex", Dir::ifd0, k_make,
     [](ExifWriter& w, Dir d, std::uint16_t t) {
         // Type 7 (TIFF UNDEFINED) prints as one hex run, 0x30 0x32 0xAB giving 0x3032ab, even
         // though the first two bytes are printable.
         w.bytes(d, t, 7, {0x30, 0x32, 0xAB});
     },
     "0x3032ab"},
    {"byte", Dir::ifd0, k_make,
     [](ExifWriter& w, Dir d, std::uint16_t t) {
         // Type 1 (BYTE) lists unsigned decimals, so 0xFF is 255; in the next row the same byte as
         // type 6 (SBYTE) reads -1.
         w.bytes(d, t, 1, {2, 255});
     },
     "2, 255"},
    {"sbyte", Dir::ifd0, k_make, [](ExifWriter& w, Dir d, std::uint16_t t) { w.bytes(d, t, 6, {0xFF}); }, "-1"},
    {"float", Dir::ifd0, k_make,
     [](ExifWriter& w, Dir d, std::uint16_t t) {
         // 0.1f widened to double is 0.10000000149011612, so "0.1" requires printing at float
         // precision.
         w.floats(d, t, {0.1f, 2.0f});
     },
     "0.1, 2"},
    {"double", Dir::ifd0, k_make, [](ExifWriter& w, Dir d, std::uint16_t t) { w.doubles(d, t, {1e-7}); }, "0.0000001"},
    {"unknown type", Dir::ifd0, k_make, [](ExifWriter& w, Dir d, std::uint16_t t) { w.raw_entry(d, t, 99, 3, 0x1A2B); },
     "unknown value (type=99, count=3, offset=0x1a2b)"},
    // date-time rule
    {"date", Dir::exif, k_original, text("2023:07:14 09:05:00"), "2023-07-14 09:05:00"},
    {"date with sub-seconds tail", Dir::exif, k_original, text("2023:07:14 09:05:00.123"), "2023-07-14 09:05:00"},
    {"blank date", Dir::exif, k_original, text("                   "), "unknown"},
    {"blank date with colons", Dir::exif, k_original, text("    :  :     :  :  "), "unknown"},
    {"short date", Dir::exif, k_original, text("2023:07:14"), "\"2023:07:14\""},
    {"letters in date", Dir::exif, k_original, text("2023:0X:14 09:05:00"), "\"2023:0X:14 09:05:00\""},
    {"dashes in date", Dir::exif, k_original, text("2023-07-14 09:05:00"), "\"2023-07-14 09:05:00\""},
    {"date of wrong type", Dir::exif, k_original, shorts({2023}), "2023"},
    // decimal rule
    {"aperture", Dir::exif, k_fnumber, rats({{28, 10}}), "2.8"},
    {"whole decimal", Dir::ifd0, k_xres, rats({{72, 1}}), "72"},
    {"decimals joined", Dir::exif, k_focal, rats({{50, 1}, {1, 4}}), "50, 0.25"},
    {"zero denominator", Dir::exif, k_focal, rats({{50, 0}}), "inf"},
    {"decimal of wrong type", Dir::exif, k_fnumber, shorts({4}), "4"},
    // exposure rule
    {"exposure fraction", Dir::exif, k_exposure, rats({{1, 125}}), "1/125"},
    {"exposure reduced", Dir::exif, k_exposure, rats({{10, 1250}}), "1/125"},
    {"exposure seconds", Dir::exif, k_exposure, rats({{2, 1}}), "2"},
    {"exposure inexact", Dir::exif, k_exposure, rats({{3, 10}}), "1/3.3333333333333335"},
    {"exposure zero", Dir::exif, k_exposure, rats({{0, 1}}), "0/1"},
    {"exposure of wrong type", Dir::exif, k_exposure, shorts({5}), "5"},
    // flash rule
    {"flash suppressed", Dir::exif, k_flash, shorts({16}), "not fired, no return light detection function, suppressed"},
    {"flash fired auto red-eye", Dir::exif, k_flash, shorts({0x59}),
     "fired, no return light detection function, auto, red-eye reduction"},
    {"flash every bit", Dir::exif, k_flash, shorts({0xFF}),
     "fired, return light detected, auto, no function present, red-eye reduction, unknown MSB bits"},
    {"flash return reserved", Dir::exif, k_flash, shorts({0x02}),
     "not fired, return light status 1 (reserved), auto mode 0 (unknown)"},
    {"flash of wrong type", Dir::exif, k_flash, text("x"), "\"x\""},
    // tables with reserved values
    {"white auto", Dir::exif, k_white, shorts({0}), "auto white balance"},
    {"white manual", Dir::exif, k_white, shorts({1}), "manual white balance"},
    {"white reserved", Dir::exif, k_white, shorts({2}), "[reserved white balance mode 2]"},
    {"white of wrong type", Dir::exif, k_white, rats({{1, 1}}), "[reserved white balance mode 1/1]"},
    {"orientation 1", Dir::ifd0, k_orientation, shorts({1}), "row 0 at top and column 0 at left"},
    {"orientation 6", Dir::ifd0, k_orientation, shorts({6}), "row 0 at right and column 0 at top"},
    {"orientation 8", Dir::ifd0, k_orientation, shorts({8}), "row 0 at left and column 0 at bottom"},
    {"orientation 0", Dir::ifd0, k_orientation, shorts({0}), "[reserved orientation 0]"},
    {"orientation 9", Dir::ifd0, k_orientation, shorts({9}), "[reserved orientation 9]"},
    {"orientation text", Dir::ifd0, k_orientation, text("up"), "[reserved orientation \"up\"]"},
    {"unit none", Dir::ifd0, k_unit, shorts({1}), "no absolute unit"},
    {"unit inch", Dir::ifd0, k_unit, shorts({2}), "inch"},
    {"unit cm", Dir::ifd0, k_unit, shorts({3}), "cm"},
    {"unit reserved", Dir::ifd0, k_unit, shorts({4}), "[reserved resolution unit 4]"},
    // GPS rules
    {"reference letter", Dir::gps, k_lat_ref, text("N"), "N"},
    {"reference lower case", Dir::gps, k_lat_ref, text("s"), "\"s\""},
    {"reference two letters", Dir::gps, k_lat_ref, text("NN"), "\"NN\""},
    {"reference of wrong type", Dir::gps, k_lat_ref, shorts({78}), "78"},
    {"degrees", Dir::gps, k_lat, rats({{40, 1}, {26, 1}, {46302, 1000}}), "40 deg 26 min 46.302 sec"},
    {"degrees too few", Dir::gps, k_lat, rats({{40, 1}, {26, 1}}), "40/1, 26/1"},
    {"degrees of wrong type", Dir::gps, k_lat, shorts({40, 26, 46}), "40, 26, 46"},
    // the same tag number outside its directory has no rule
    {"orientation number in GPS", Dir::gps, k_orientation, shorts({1}), "1"},
};

class DisplayRules : public ::testing::TestWithParam<DisplayCase> {};

// Each case is written big-endian ("MM") and little-endian ("II"), and both must give the same
// text; the failure message names the order.
TEST_P(DisplayRules, BothByteOrdersGiveTheText) {
    const auto& c = GetParam();
    for (bool little : {false, true}) {
        ExifWriter w(little);
        c.write(w, c.dir, c.tag);
        auto block = parse_ok(w.build());
        const ip::ExifField* f = block.primary(directory_of(c.dir), c.tag);
        // ASSERT ends the test here, so a missing field is never dereferenced.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ip::display_text(*f), c.expected) << (little ? "II" : "MM");
    }
}

// gtest accepts only alphanumerics and underscores in parameter names, so "text quoted" becomes
// "text_quoted"; names that differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Exif, DisplayRules, ::testing::ValuesIn(k_display_cases), [](const auto& param_info) {
    std::string n = param_info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(ExifBlock, ListsFieldsOfEveryDirectoryButNotThePointers) {
    ExifWriter w = camera_exif();
    // Adds an Interop text and two IFD1 fields on top of the fixture, so every directory holds
    // something.
    w.ascii(Dir::interop, 0x0001, "R98").longs(Dir::ifd1, 0x0201, {1234}).longs(Dir::ifd1, 0x0202, {10});
    auto block = parse_ok(w.build());
    // 7 in IFD0, 8 in Exif, 4 in GPS, 1 in Interop, 2 in IFD1.
    EXPECT_EQ(block.fields().size(), 22u);
    // 0x0201 exists only in IFD1, so it appears in fields() but primary() finds nothing for it.
    EXPECT_EQ(block.primary(ip::Directory::tiff, 0x0201), nullptr) << "thumbnail fields are not the primary image";
    EXPECT_NE(block.primary(ip::Directory::interop, 0x0001), nullptr);
    // The Exif (0x8769) and GPS (0x8825) pointer entries are followed, not listed as fields.
    for (const auto& f : block.fields()) {
        EXPECT_NE(f.tag, 0x8769);
        EXPECT_NE(f.tag, 0x8825);
    }
}

TEST(ExifBlock, RefusesABlockWhosePrimaryDirectoryIsDamaged) {
    Bytes good = camera_exif(true).build();
    // Copies the good block and overwrites bytes starting at the given offset.
    auto patched = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes b = good;
        std::size_t i = at;
        for (auto v : bytes) b[i++] = v;
        return b;
    };
    // In this little-endian block, byte 2 is the low byte of the magic 0x2A; bytes 4–7 hold IFD0's
    // offset, here made 0xFFFF; byte 8 starts IFD0's entry count; 20 bytes stop inside the
    // entries; 4 bytes are shorter than the 8-byte header.
    const std::pair<const char*, Bytes> cases[] = {
        {"bad magic", patched(2, {0x2B})},
        {"IFD0 beyond the end", patched(4, {0xFF, 0xFF, 0, 0})},
        {"truncated entries", Bytes(good.begin(), good.begin() + 20)},
        {"entry count past the end", patched(8, {0xFF, 0xFF})},
        {"too short", Bytes{'M', 'M', 0, 0x2A}},
    };
    for (const auto& [name, block] : cases) EXPECT_FALSE(ip::ExifBlock::parse(block)) << name;
}

// What could be read is reported: one damaged part loses only itself.
TEST(ExifBlock, ADamagedEntryOrSubDirectoryLosesOnlyItself) {
    // Tags come out in fields() order, so each comparison also checks order.
    auto tags_of = [](const Bytes& b) {
        std::vector<std::uint16_t> tags;
        const auto block = parse_ok(b);
        for (const auto& f : block.fields()) tags.push_back(f.tag);
        return tags;
    };
    // The damaged entry lies between two good ones, so a pass shows reading went on past it.
    auto with_model = [](auto&& damage) {
        ExifWriter w(false);
        w.ascii(Dir::ifd0, 0x010F, "Canon DIGITAL IXUS");
        damage(w);
        w.ascii(Dir::ifd0, 0x0110, "IXUS");
        return w.build();
    };
    using Tags = std::vector<std::uint16_t>;
    // Forty text bytes need storage outside the entry, and the offset points far beyond the block.
    EXPECT_EQ(tags_of(with_model([](ExifWriter& w) { w.raw_entry(Dir::ifd0, 0x0131, 2, 40, 0x7FFFFFF0); })),
              (Tags{0x010F, 0x0110}))
        << "value offset past the end";
    // A count whose byte size cannot fit inside the block.
    EXPECT_EQ(tags_of(with_model([](ExifWriter& w) { w.raw_entry(Dir::ifd0, 0x0131, 2, 0xFFFFFFFF, 8); })),
              (Tags{0x010F, 0x0110}))
        << "oversized count";
    // Type 2 is text, not an offset type, so the pointer is not followed.
    EXPECT_EQ(tags_of(with_model([](ExifWriter& w) { w.raw_entry(Dir::ifd0, 0x8769, 2, 1, 0); })),
              (Tags{0x010F, 0x0110}))
        << "Exif pointer of text type";
    // Offset 8 is IFD0's own, so following it would read IFD0 again; the model must still appear
    // once.
    EXPECT_EQ(tags_of(with_model([](ExifWriter& w) { w.raw_entry(Dir::ifd0, 0x8769, 4, 1, 8); })),
              (Tags{0x010F, 0x0110}))
        << "Exif pointer loops to IFD0";
    EXPECT_EQ(tags_of(with_model([](ExifWriter& w) { w.raw_entry(Dir::ifd0, 0x8825, 4, 1, 0x00FFFFFF); })),
              (Tags{0x010F, 0x0110}))
        << "GPS pointer past the end";
    {
        ExifWriter w(false);
        w.ascii(Dir::ifd0, 0x010F, "A").ascii(Dir::ifd1, 0x0110, "thumb");
        Bytes b = w.build();
        // IFD0 holds one entry; its next-directory link now points back at IFD0.
        b[8 + 2 + 12 + 3] = 8;
        EXPECT_EQ(tags_of(b), (Tags{0x010F})) << "IFD1 loops to IFD0";
    }
    {
        // Control case: the Exif field, reached through the pointer, comes after IFD0's field.
        ExifWriter w(false);
        w.ascii(Dir::ifd0, 0x010F, "A").rationals(Dir::exif, 0x829A, {{1, 125}});
        Bytes b = w.build();
        EXPECT_EQ(tags_of(b), (Tags{0x010F, 0x829A})) << "undamaged";
    }
}

TEST(ExifBlock, TheSameTagInAnotherDirectoryIsAnotherField) {
    ExifWriter w;
    // Make is written only to IFD1, so primary() must not find it under tiff.
    w.ascii(Dir::ifd1, 0x010F, "Thumb").ascii(Dir::ifd0, 0x0110, "M");
    auto block = parse_ok(w.build());
    EXPECT_EQ(block.primary(ip::Directory::tiff, 0x010F), nullptr);
    EXPECT_NE(block.primary(ip::Directory::tiff, 0x0110), nullptr);
}

TEST(ExifContainers, FindTheBlockInEveryContainer) {
    Bytes block = camera_exif().build();
    // XMP also uses APP1 (0xE1), so the locator must check the segment's identifier, not the
    // marker alone.
    Bytes xmp = jpeg_segment(0xE1, text_bytes("http://ns.adobe.com/xap/1.0/\0<x/>"));
    struct Case {
        const char* name;
        Bytes content;
        ip::Container container;
    };
    // found->block is compared byte for byte, so each container's wrapping, including the
    // "Exif\0\0" prefix in the PNG case, must be removed.
    const Case cases[] = {
        {"tiff", block, ip::Container::tiff},
        {"jpeg after XMP", jpeg_with_segments(make_jpeg(8, 8, 3), {xmp, exif_app1(block)}), ip::Container::jpeg},
        {"png", png_with_chunks(make_png(4, 4, 2, 8), {png_chunk("eXIf", block)}), ip::Container::png},
        {"png with prefix",
         png_with_chunks(make_png(4, 4, 2, 8),
                         {png_chunk("eXIf", concat({text_bytes(std::string("Exif\0\0", 6)), block}))}),
         ip::Container::png},
        {"heif in mdat", heif_with_exif(block), ip::Container::heif},
        {"heif in idat", heif_with_exif(block, true), ip::Container::heif},
        {"webp", webp_with_exif(make_webp(8, 8), block), ip::Container::webp},
    };
    for (const auto& c : cases) {
        auto found = ip::locate_exif(c.content);
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->container, c.container) << c.name;
        EXPECT_EQ(found->block, block) << c.name;
    }
}

TEST(ExifContainers, AnswerNothingWithoutABlock) {
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"jpeg without exif", make_jpeg(8, 8, 1)},
        {"png without exif", make_png(4, 4, 0, 8)},
        {"webp without exif", make_webp(8, 8)},
        {"text file", text_bytes("hello, world")},
        {"webp whose RIFF size ends before its first chunk", text_bytes(std::string("RIFF\0\0\0\0WEBPVP8X", 16))},
        {"jpeg cut inside a segment", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x10, 0x00, 'E', 'x'}},
        {"heif whose item lies outside the file",
         [] {
             // Cutting 10 bytes leaves the Exif item's extent running past the end of the file.
             Bytes h = heif_with_exif(camera_exif().build());
             h.resize(h.size() - 10);
             return h;
         }()},
    };
    for (const auto& [name, content] : cases) EXPECT_FALSE(ip::locate_exif(content)) << name;
}

TEST(ExifContainers, TheFirstExifSegmentOfAJpegWins) {
    Bytes first = ExifWriter().ascii(Dir::ifd0, 0x010F, "First").build();
    Bytes second = ExifWriter().ascii(Dir::ifd0, 0x010F, "Second").build();
    // Both blocks are valid; only the segment order decides which one is returned.
    auto found = ip::locate_exif(jpeg_with_segments(make_jpeg(8, 8, 1), {exif_app1(first), exif_app1(second)}));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->block, first);
}

}  // namespace
