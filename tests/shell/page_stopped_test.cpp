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
        const std::string html = stopped_page_html(language, "zelt://localhost/");
        EXPECT_NE(html.find(std::string("<html lang=\"") + language + "\" dir=\"" +
                            (std::string(language) == "ar" ? "rtl" : "ltr") + "\""),
                  std::string::npos);
        EXPECT_NE(html.find("<form method=\"get\" action=\"zelt://localhost/\"><button"), std::string::npos);
        EXPECT_EQ(html.find("<script"), std::string::npos);
    }
    EXPECT_NE(stopped_page_html("ar", "zelt://localhost/").find("أعِد تحميل الصفحة"), std::string::npos);
}

}  // namespace
}  // namespace zelt::shell
