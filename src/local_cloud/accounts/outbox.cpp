/*
 * Writes password-reset mails as .eml files into the outbox directory and serves the reset page
 * that the mailed link opens, in English or Arabic. reset_page takes the code and language from
 * the query on a GET, or from the posted form on a POST. It asks Accounts::check_reset_code what
 * the code is worth and then shows the form, the earlier-run page or the expired page. A POST with
 * a live code goes on to Accounts::apply_reset. The form posts its own code and language tag back
 * as hidden fields, so the second request uses the same code and language as the first.
 */
#include "local_cloud/accounts/outbox.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "lib/base64.hpp"
#include "lib/file_write.hpp"
#include "lib/unique_fd.hpp"
#include "local_cloud/accounts/accounts.hpp"
#include "local_cloud/protocol/wire.hpp"
#include "local_cloud/secrets.hpp"

namespace zelt::local_cloud {

namespace {

// Escapes the five characters that can end a text node or a quoted attribute, so the address, the
// code and the messages can go both inside elements and inside value="..." attributes.
std::string html_escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// Checked on the server and also sent as the form's minlength, so the browser and the server
// refuse the same short passwords.
constexpr std::size_t k_page_min_password = 12;

// Characters as a person counts them: UTF-8 lead bytes.
std::size_t characters(const std::string& text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example, "é" is two
    // bytes but counts as one character.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](unsigned char c) { return (c & 0xC0u) != 0x80u; }));
}

struct PageTexts {
    const char* form_title;
    const char* form_intro;  // the address follows
    const char* new_password;
    const char* requirement;
    const char* save;
    const char* too_short;
    const char* expired_title;
    const char* expired_text;
    const char* done_title;
    const char* done_text;
};

constexpr PageTexts k_english{
    "Reset your password",
    "Choose a new password for",
    "New password",
    "At least 12 characters.",
    "Save",
    "Use at least 12 characters.",
    "Try resetting your password again",
    "Your request to reset your password has expired or the link has already been used.",
    "Password changed",
    "You can now sign in with your new password.",
};

constexpr PageTexts k_arabic{
    "إعادة تعيين كلمة المرور",
    "اختر كلمة مرور جديدة للحساب",
    "كلمة المرور الجديدة",
    "12 حرفاً على الأقل.",
    "حفظ",
    "استخدم 12 حرفاً على الأقل.",
    "اطلب إعادة تعيين كلمة المرور من جديد",
    "انتهت صلاحية طلب إعادة تعيين كلمة المرور، أو سبق أن استُخدم هذا الرابط.",
    "تم تغيير كلمة المرور",
    "يمكنك الآن تسجيل الدخول بكلمة المرور الجديدة.",
};

// Any language other than Arabic falls back to the English texts.
const PageTexts& texts(MailLanguage language) { return language == MailLanguage::ar ? k_arabic : k_english; }

HttpReply page(int status, const std::string& title, const std::string& content,
               MailLanguage language = MailLanguage::en) {
    HttpReply reply;
    reply.status = status;
    reply.content_type = "text/html; charset=utf-8";
    // The Arabic page is marked right-to-left on the root element, so the whole layout mirrors.
    const std::string html_tag = language == MailLanguage::ar ? "<html lang=\"ar\" dir=\"rtl\">" : "<html lang=\"en\">";
    reply.body = "<!doctype html>" + html_tag +
                 "<head><meta charset=\"utf-8\">"
                 "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
                 html_escape(title) +
                 "</title><style>body{font-family:sans-serif;max-width:28rem;margin:4rem auto;padding:0 1rem}"
                 "input{display:block;box-sizing:border-box;width:100%;margin:.5rem 0 .25rem;padding:.5rem}"
                 "button{margin-top:1rem;padding:.5rem 1rem}.hint{margin:0;font-size:.875rem;color:#555}"
                 ".error{color:#b00020}</style></head><body><h1>" +
                 html_escape(title) + "</h1>" + content + "</body></html>";
    // The address holds the reset code: keep it out of caches and referrers.
    reply.headers = {{"Content-Security-Policy",
                      "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                      "frame-ancestors 'none'"},
                     {"Cache-Control", "no-store"},
                     {"Referrer-Policy", "no-referrer"},
                     {"X-Content-Type-Options", "nosniff"}};
    return reply;
}

// The hidden fields carry the mode, the code and the language tag into the POST, where reset_page
// reads them back.
HttpReply form(const std::string& code, const std::string& email, const std::string& problem, MailLanguage language) {
    const PageTexts& t = texts(language);
    // bdi keeps the left-to-right address from being reordered inside the right-to-left Arabic
    // sentence.
    std::string content =
        std::string("<p>") + t.form_intro + " <strong><bdi>" + html_escape(email) + "</bdi></strong>.</p>";
    if (!problem.empty()) content += "<p class=\"error\" role=\"alert\">" + html_escape(problem) + "</p>";
    content +=
        "<form method=\"post\" action=\"/__/auth/action\"><input type=\"hidden\" name=\"mode\" "
        "value=\"resetPassword\"><input type=\"hidden\" name=\"oobCode\" value=\"" +
        html_escape(code) + "\"><input type=\"hidden\" name=\"lang\" value=\"" + language_tag(language) +
        "\"><label for=\"p\">" + t.new_password +
        "</label><input id=\"p\" type=\"password\" name=\"newPassword\" dir=\"ltr\" "
        "autocomplete=\"new-password\" minlength=\"" +
        std::to_string(k_page_min_password) + "\" aria-describedby=\"h\" required><p id=\"h\" class=\"hint\">" +
        t.requirement + "</p><button type=\"submit\">" + t.save + "</button></form>";
    return page(200, t.form_title, content, language);
}

// A link from before the service last started: its code died with that run.
HttpReply from_earlier_run(MailLanguage language) {
    if (language == MailLanguage::ar)
        return page(400, "اطلب رابطاً جديداً",
                    "<p>أُرسل رابط إعادة تعيين كلمة المرور هذا قبل آخر تشغيل لتطبيق ZELT، لذلك لم يعد صالحاً.</p>"
                    "<p>افتح ZELT، واختر «نسيت كلمة المرور؟» في صفحة تسجيل الدخول، واطلب رابطاً جديداً.</p>",
                    MailLanguage::ar);
    return page(400, "Ask for a new link",
                "<p>This password reset link was sent before ZELT last started, so it no longer works.</p>"
                "<p>Open ZELT, choose \u201cForgot password?\u201d on the sign-in page and ask for a new link.</p>");
}

// One page serves unknown codes, failed resets and unreadable forms, so none of these cases can be
// told apart from what the user sees.
HttpReply expired(MailLanguage language) {
    const PageTexts& t = texts(language);
    return page(400, t.expired_title, std::string("<p>") + t.expired_text + "</p>", language);
}

// Headers are ASCII: other text travels as encoded words (RFC 2047), each
// whole characters and short enough that every folded line stays within 78.
std::string encoded_words(std::string_view text) {
    constexpr std::size_t k_bytes_per_word = 30;
    std::string out;
    while (!text.empty()) {
        // Starts with a 30-byte cut and then moves it back while it would split a multibyte
        // character. For example, 30 bytes of two-byte letters make 40 base64 characters, which is
        // 52 with the markers and 61 after "Subject: ".
        std::size_t take = std::min(text.size(), k_bytes_per_word);
        while (take < text.size() && (static_cast<unsigned char>(text[take]) & 0xC0u) == 0x80u) --take;
        // Each word after the first goes on a folded continuation line: CRLF, then a space.
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + encode_base64(text.substr(0, take)) + "?=";
        text.remove_prefix(take);
    }
    return out;
}

std::string rfc2822_now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // gmtime_r gives UTC, which is why the zone is written as a fixed +0000.
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return buf;
}

}  // namespace

MailLanguage mail_language(std::string_view locale) {
    // The base is the part before the first '-' or '_', or the whole string if neither appears. So
    // "ar-EG", "AR_sa" and "ar" select Arabic, while "ara" or "" give English.
    const std::string_view base = locale.substr(0, locale.find_first_of("-_"));
    // OR-ing with 0x20 lowercases ASCII letters, so the comparison ignores case.
    return base.size() == 2 && (base[0] | 0x20) == 'a' && (base[1] | 0x20) == 'r' ? MailLanguage::ar : MailLanguage::en;
}

const char* language_tag(MailLanguage language) { return language == MailLanguage::ar ? "ar" : "en"; }

std::string outbox_directory(const std::string& data_dir) { return data_dir + "/outbox"; }

bool write_reset_mail(const std::string& outbox_dir, const std::string& email, const std::string& link,
                      MailLanguage language) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    // The second-resolution stamp sorts the files by time, and the random suffix keeps apart mails
    // written in the same second.
    const std::string path = outbox_dir + "/" + stamp + "-" + random_alnum(8) + ".eml";

    std::string subject;
    std::string body;
    if (language == MailLanguage::ar) {
        // Only the subject needs encoded words; the body can stay raw UTF-8 because the headers
        // below declare an 8bit transfer encoding.
        subject = encoded_words("إعادة تعيين كلمة مرور ZELT");
        body =
            "مرحباً،\r\n\r\n"
            "اتبع هذا الرابط لإعادة تعيين كلمة مرور حسابك في ZELT المسجّل بالبريد " +
            email + "\r\n\r\n" + link +
            "\r\n\r\n"
            "إن لم تطلب إعادة تعيين كلمة المرور، فتجاهل هذه الرسالة.\r\n\r\n"
            "شكراً،\r\nفريق ZELT\r\n";
    } else {
        subject = "Reset your password for ZELT";
        body =
            "Hello,\r\n\r\n"
            "Follow this link to reset your ZELT password for your " +
            email + " account.\r\n\r\n" + link +
            "\r\n\r\n"
            "If you didn't ask to reset your password, you can ignore this email.\r\n\r\n"
            "Thanks,\r\nYour ZELT team\r\n";
    }
    const std::string message =
        "From: ZELT <noreply@localhost>\r\n"
        "To: <" +
        email +
        ">\r\n"
        "Subject: " +
        subject +
        "\r\n"
        "Date: " +
        rfc2822_now() +
        "\r\n"
        "Message-ID: <" +
        random_alnum(20) +
        "@localhost>\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Language: " +
        language_tag(language) +
        "\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: 8bit\r\n"
        "\r\n" +
        body;
    // O_EXCL makes the open fail rather than overwrite an existing file of that name. Mode 0600
    // limits the file, which holds the reset link, to its owner.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) return false;
    // Success needs both the full write and the close; if either fails, the caller gets false.
    return write_all(fd.get(), std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size())).ok() &&
           fd.close();
}

HttpReply reset_page(Accounts& accounts, const HttpRequest& request) {
    std::string code;
    std::string password;
    std::string tag;
    if (request.method == "POST") {
        try {
            auto fields = read_form(request.body);
            code = fields["oobCode"];
            password = fields["newPassword"];
            tag = fields["lang"];
        } catch (const InvalidInput&) {
            // An unreadable form gives no language tag to read, so it gets the English expired
            // page.
            return expired(MailLanguage::en);
        }
    } else {
        if (const auto it = request.query.find("oobCode"); it != request.query.end()) code = it->second;
        if (const auto it = request.query.find("lang"); it != request.query.end()) tag = it->second;
    }
    // Only the exact tag "ar" selects Arabic; mail_language's looser parsing is not used here. The
    // tag in the link or form must therefore be the one language_tag writes.
    const MailLanguage language = tag == "ar" ? MailLanguage::ar : MailLanguage::en;
    // The code is checked first for both methods, so a GET with a code that is not live never
    // shows the form.
    const auto checked = accounts.check_reset_code(code);
    if (checked.state == ResetCodeCheck::State::earlier_run) return from_earlier_run(language);
    if (checked.state != ResetCodeCheck::State::live) return expired(language);
    if (request.method != "POST") return form(code, checked.email, "", language);

    // The page applies its own length rule before calling apply_reset. A WEAK_PASSWORD from
    // apply_reset is shown with the same too-short message.
    if (characters(password) < k_page_min_password)
        return form(code, checked.email, texts(language).too_short, language);
    const std::string problem = accounts.apply_reset(code, password);
    if (problem.rfind("WEAK_PASSWORD", 0) == 0) return form(code, checked.email, texts(language).too_short, language);
    // Any other error code from apply_reset shows the expired page.
    if (!problem.empty()) return expired(language);
    const PageTexts& t = texts(language);
    return page(200, t.done_title, std::string("<p>") + t.done_text + "</p>", language);
}

}  // namespace zelt::local_cloud
