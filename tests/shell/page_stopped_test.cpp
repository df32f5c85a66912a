/*
 * Checks the page shown when the app's page has stopped. stopped_page_language picks the first of
 * the user's locales whose language the interface speaks, and falls back to English.
 * stopped_page_html renders the page with no script, using plain GET forms for reload and close.
 * is_stopped_page_close recognizes the close form's address, and stopped_page_spot tells a click
 * on the title bar from one on the close button or the page, mirrored for right-to-left text.
 */
#include <gtest/gtest.h>

#include "shell/page_stopped.hpp"

namespace zelt::shell {
namespace {

TEST(StoppedPage, SpeaksTheFirstOfTheUsersLanguagesTheInterfaceKnows) {
    const struct {
        std::vector<std::string> languages;
        const char* expected;
    } cases[] = {
        {{"ar_EG.UTF-8", "ar_EG", "ar.UTF-8", "ar", "C"}, "ar"},
        {{"ar@latin", "C"}, "ar"},
        {{"en_GB.UTF-8", "en_GB", "en", "C"}, "en"},
        {{"fr_FR", "fr", "ar", "C"}, "ar"},  // the first one the interface speaks
        {{"en", "ar"}, "en"},
        {{"arn_CL", "arn", "C"}, "en"},  // Mapudungun is not Arabic
        {{"are", "C"}, "en"},
        {{"C"}, "en"},
        {{}, "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages.empty() ? "(none)" : c.languages.front());
        EXPECT_EQ(stopped_page_language(c.languages), c.expected);
    }
}

TEST(StoppedPage, ArabicReadsRightToLeftAndTheButtonGoesHomeWithoutScript) {
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        const std::string html = stopped_page_html(language, "zelt://localhost/", "zelt://localhost");
        EXPECT_NE(html.find(std::string("<html lang=\"") + language + "\" dir=\"" +
                            (std::string(language) == "ar" ? "rtl" : "ltr") + "\""),
                  std::string::npos);
        // The reload button is a GET form aimed at the home address, so it works without script.
        EXPECT_NE(html.find("<form method=\"get\" action=\"zelt://localhost/\"><button"), std::string::npos);
        // The page carries no script element at all.
        EXPECT_EQ(html.find("<script"), std::string::npos);
    }
    // The Arabic page carries its own reload label rather than the English one.
    EXPECT_NE(stopped_page_html("ar", "zelt://localhost/", "zelt://localhost").find("أعِد تحميل الصفحة"),
              std::string::npos);
}

TEST(StoppedPage, TheCloseButtonSendsItsFormToTheAddressTheShellAnswers) {
    const std::string origin = "zelt://localhost";
    const std::string close = stopped_page_close_uri(origin);
    for (const char* language : {"en", "ar"}) {
        const std::string html = stopped_page_html(language, origin + "/", origin);
        // Both languages aim the close form at the same address from stopped_page_close_uri.
        EXPECT_NE(html.find("<form method=\"get\" action=\"" + close + "\">"), std::string::npos) << language;
    }
    EXPECT_NE(stopped_page_html("ar", origin + "/", origin).find("aria-label=\"إغلاق\""), std::string::npos);

    const struct {
        std::string uri;
        bool closes;
    } cases[] = {
        {close, true},
        {close + "?", true},  // a form without fields
        {close + "?x=1", false},
        {close + "/more", false},
        {close + "d", false},
        {origin + "/", false},
        {"zelt://localhost.evil" + close.substr(origin.size()), false},
        {"https://example.com" + close.substr(origin.size()), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_stopped_page_close(c.uri, origin), c.closes) << c.uri;
}

TEST(StoppedPage, TheBarMovesTheWindowSaveItsCloseButtonAtTheEndOfTheLine) {
    // Worked numbers: the bar is 40 pixels high (y 0 to 39) and the close button is 48 wide. In
    // English it spans x 1152 to 1199, since 1200 - 48 = 1152; in Arabic it spans 0 to 47.
    const int width = 1200;
    const struct {
        const char* language;
        double x;
        double y;
        StoppedPageSpot spot;
    } cases[] = {
        {"en", 10, 10, StoppedPageSpot::bar},    {"en", 1151, 39, StoppedPageSpot::bar},
        {"en", 1152, 0, StoppedPageSpot::close}, {"en", 1199, 39, StoppedPageSpot::close},
        {"en", 1152, 40, StoppedPageSpot::page}, {"en", 600, 400, StoppedPageSpot::page},
        {"en", 1200, 10, StoppedPageSpot::page}, {"en", -1, 10, StoppedPageSpot::page},
        {"ar", 0, 10, StoppedPageSpot::close},   {"ar", 47, 39, StoppedPageSpot::close},
        {"ar", 48, 10, StoppedPageSpot::bar},    {"ar", 1199, 10, StoppedPageSpot::bar},
        {"ar", 10, 40, StoppedPageSpot::page},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stopped_page_spot(c.language, c.x, c.y, width), c.spot) << c.language << " " << c.x << "," << c.y;
}

}  // namespace
}  // namespace zelt::shell
