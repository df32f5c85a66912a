#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <string>
#include <vector>

#include "shell/asset_table.hpp"

namespace zelt::shell {
namespace {

// Files compressed the way the build packs them, kept alive for the table's spans.
struct Fixture {
    std::vector<std::vector<unsigned char>> storage;
    AssetTable table;

    void add(const std::string& key, const std::string& content) {
        std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(content.size()) + 16);
        std::size_t size = out.size();
        ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                                          reinterpret_cast<const std::uint8_t*>(content.data()), &size, out.data()));
        out.resize(size);
        storage.push_back(std::move(out));
        table.add(key, StoredFile{storage.back(), content.size()});
    }
};

const std::string index_html = "<!doctype html><div id=\"root\"></div>";

TEST(AssetTable, LooksPathsUpInOrderAndFallsBackToTheRootPage) {
    Fixture f;
    f.storage.reserve(8);
    f.add("/index.html", index_html);
    f.add("/about.html", "<p>about</p>");
    f.add("/docs/index.html", "<p>docs</p>");
    f.add("/assets/app.js", "console.log(1)");
    struct Case {
        const char* path;
        const char* body;
        const char* type;
    } cases[] = {
        {"/", index_html.c_str(), "text/html"},
        {"", index_html.c_str(), "text/html"},
        {"/assets/app.js", "console.log(1)", "text/javascript"},
        {"/about", "<p>about</p>", "text/html"},
        {"/docs", "<p>docs</p>", "text/html"},
        {"/docs/", "<p>docs</p>", "text/html"},
        {"/dashboard/settings", index_html.c_str(), "text/html"},
        {"/assets/x.js", index_html.c_str(), "text/html"},
    };
    for (const auto& c : cases) {
        auto r = f.table.answer(c.path, "zelt://localhost");
        EXPECT_EQ(r.status, 200) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        EXPECT_EQ(r.content_type, c.type) << c.path;
        using Headers = std::vector<std::pair<std::string, std::string>>;
        EXPECT_EQ(r.headers, (Headers{{"Content-Type", c.type}, {"Access-Control-Allow-Origin", "zelt://localhost"}}))
            << c.path;
    }
}

TEST(AssetTable, AnswersFiveHundredOnlyWhenTheRootPageIsMissing) {
    Fixture f;
    f.add("/app.js", "1");
    auto r = f.table.answer("/nowhere", "zelt://localhost");
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, "asset not found: /nowhere");
}

TEST(AssetTable, TreatsADamagedStreamAsAbsent) {
    Fixture f;
    f.storage.reserve(4);
    f.add("/index.html", index_html);
    std::vector<unsigned char> garbage = {0x1b, 0xff, 0x00, 0x42, 0x13};
    f.table.add("/broken.js", StoredFile{garbage, 100});
    EXPECT_FALSE(f.table.read("/broken.js"));
    EXPECT_EQ(f.table.answer("/broken.js", "zelt://localhost").body, index_html);

    // A stream that decodes to a different length than recorded is damaged too.
    f.add("/short.txt", "abc");
    f.table.add("/short-claims-more.txt", StoredFile{f.storage.back(), 10});
    EXPECT_FALSE(f.table.read("/short-claims-more.txt"));
}

TEST(AssetTable, RefusesABlobWhoseRecordsPointOutsideIt) {
    const unsigned char data[8] = {};
    const EmbeddedFileRecord inside[] = {{"/a", 0, 8, 8}};
    const EmbeddedFileRecord past_end[] = {{"/a", 4, 8, 8}};
    const EmbeddedFileRecord huge_offset[] = {{"/a", ~0ull, 2, 8}};
    EXPECT_TRUE(AssetTable::from_blob({data, 8, inside, 1}));
    EXPECT_FALSE(AssetTable::from_blob({data, 8, past_end, 1}));
    EXPECT_FALSE(AssetTable::from_blob({data, 8, huge_offset, 1}));
}

TEST(ContentType, TrustsSignaturesOverExtensionsAndNamesTheRest) {
    struct Case {
        const char* path;
        std::string bytes;
        const char* type;
    } cases[] = {
        {"/icon.png", "\x89PNG\r\n\x1a\nrest", "image/png"},
        {"/renamed.bin", "\x89PNG\r\n\x1a\nrest", "image/png"},
        {"/songs/a.mp3", "ID3\x04rest", "audio/mpeg"},
        {"/font.woff2", "wOF2rest", "font/woff2"},
        {"/app.JS", "export {}", "text/javascript"},
        {"/style.css", "body{}", "text/css"},
        {"/page.html", "<p>", "text/html"},
        {"/diagram.svg", "<svg/>", "image/svg+xml"},
        {"/data.unknown", "text", "application/octet-stream"},
        {"/noext", "text", "application/octet-stream"},
        {"/utf16.txt", std::string("\xff\xfeh\0i\0", 6), "text/plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path, c.bytes), c.type) << c.path;
}

}  // namespace
}  // namespace zelt::shell
