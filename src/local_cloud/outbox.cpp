/*
 * Builds the password-reset mail and the pages its link leads to. write_reset_mail stores each
 * message as a new file in the outbox folder. reset_page serves both steps of the link. A GET
 * checks the code through Accounts and shows a form carrying the code and language in hidden
 * fields. The form posts back to the same path, and the POST checks the code again before asking
 * Accounts to apply the new password. Every page goes through page(), which escapes the title and
 * sets headers that forbid caching, referrers and outside content.
 */
#include "local_cloud/outbox.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "lib/file_write.hpp"
#include "lib/unique_fd.hpp"
#include "local_cloud/accounts.hpp"
#include "local_cloud/secrets.hpp"
#include "local_cloud/wire.hpp"

namespace zelt::local_cloud {

namespace {

// Escapes the five characters that matter in HTML text and in quoted attributes: a"<b becomes
// a&quot;&lt;b. Other bytes are copied as they are, so UTF-8 passes through.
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

// The language the mail was written in, named by its link.
enum class Language { en, ar };

// Any tag other than exactly "ar", including an empty one, falls back to English.
Language language_of(const std::string& tag) { return tag == "ar" ? Language::ar : Language::en; }

// Only the title is escaped here; content is inserted as given, so callers escape whatever they
// put into it.
HttpReply page(int status, const std::string& title, const std::string& content, Language language = Language::en) {
    HttpReply reply;
    reply.status = status;
    reply.content_type = "text/html; charset=utf-8";
    // Arabic pages also get right-to-left layout.
    const std::string html_tag = language == Language::ar ? "<html lang=\"ar\" dir=\"rtl\">" : "<html lang=\"en\">";
    reply.body = "<!doctype html>" + html_tag + "<head><meta charset=\"utf-8\">"
                 "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
                 html_escape(title) +
                 "</title><style>body{font-family:sans-serif;max-width:28rem;margin:4rem auto;padding:0 1rem}"
                 "input{display:block;width:100%;margin:.5rem 0 1rem;padding:.5rem}button{padding:.5rem 1rem}"
                 ".error{color:#b00020}</style></head><body><h1>" +
                 html_escape(title) + "</h1>" + content + "</body></html>";
    // The address holds the reset code: keep it out of caches and referrers.
    reply.headers = {{"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                                                 "frame-ancestors 'none'"},
                     {"Cache-Control", "no-store"},
                     {"Referrer-Policy", "no-referrer"},
                     {"X-Content-Type-Options", "nosniff"}};
    return reply;
}

// Shows problem above the form when a password was refused. The code and language travel through
// hidden fields, so the POST can check them again.
HttpReply form(const std::string& code, const std::string& email, const std::string& problem,
               const std::string& language) {
    std::string content = "<p>Choose a new password for <strong>" + html_escape(email) + "</strong>.</p>";
    if (!problem.empty()) content += "<p class=\"error\">" + html_escape(problem) + "</p>";
    content += "<form method=\"post\" action=\"/__/auth/action\"><input type=\"hidden\" name=\"mode\" "
               "value=\"resetPassword\"><input type=\"hidden\" name=\"oobCode\" value=\"" +
               html_escape(code) + "\"><input type=\"hidden\" name=\"lang\" value=\"" + html_escape(language) +
               "\"><label for=\"p\">New password</label><input id=\"p\" type=\"password\" name=\"newPassword\" "
               "autocomplete=\"new-password\" minlength=\"6\" required><button type=\"submit\">Save</button></form>";
    return page(200, "Reset your password", content);
}

// A link from before the service last started: its code died with that run.
HttpReply from_earlier_run(Language language) {
    // The Arabic version of the same page, for links that named lang=ar.
    if (language == Language::ar)
        return page(400, "اطلب رابطاً جديداً",
                    "<p>أُرسل رابط إعادة تعيين كلمة المرور هذا قبل آخر تشغيل لتطبيق ZELT، لذلك لم يعد صالحاً.</p>"
                    "<p>افتح ZELT، واختر «نسيت كلمة المرور؟» في صفحة تسجيل الدخول، واطلب رابطاً جديداً.</p>",
                    Language::ar);
    return page(400, "Ask for a new link",
                "<p>This password reset link was sent before ZELT last started, so it no longer works.</p>"
                "<p>Open ZELT, choose \u201cForgot password?\u201d on the sign-in page and ask for a new link.</p>");
}

// One message covers every code that is neither live nor from an earlier run, and also unreadable
// forms, so the page does not reveal which case applied.
HttpReply expired() {
    return page(400, "Try resetting your password again",
                "<p>Your request to reset your password has expired or the link has already been used.</p>");
}

// Formats the current UTC time for the Date header. %a and %b give English names in the default C
// locale.
std::string rfc2822_now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return buf;
}

}  // namespace

bool write_reset_mail(const std::string& outbox_dir, const std::string& email, const std::string& link) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    // The file is named stamp-random.eml, with the UTC time as YYYYMMDDTHHMMSSZ. The random part
    // keeps two mails from the same second apart.
    const std::string path = outbox_dir + "/" + stamp + "-" + random_alnum(8) + ".eml";

    const std::string message = "From: ZELT <noreply@localhost>\r\n"
                                "To: <" + email + ">\r\n"
                                "Subject: Reset your password for ZELT\r\n"
                                "Date: " + rfc2822_now() + "\r\n"
                                "Message-ID: <" + random_alnum(20) + "@localhost>\r\n"
                                "MIME-Version: 1.0\r\n"
                                "Content-Type: text/plain; charset=utf-8\r\n"
                                "Content-Transfer-Encoding: 8bit\r\n"
                                "\r\n"
                                "Hello,\r\n\r\n"
                                "Follow this link to reset your ZELT password for your " + email + " account.\r\n\r\n" +
                                link + "\r\n\r\n"
                                "If you didn't ask to reset your password, you can ignore this email.\r\n\r\n"
                                "Thanks,\r\nYour ZELT team\r\n";
    // O_EXCL fails rather than reuse an existing file or a symbolic link at the path. Mode 0600
    // keeps the code from other users.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) return false;
    // True only if every byte was written and the close reported no error.
    return write_all(fd.get(), std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size())).ok() && fd.close();
}

// On POST the code and language come from the form, on GET from the query. A form that fails to
// parse gets the expired page.
HttpReply reset_page(Accounts& accounts, const HttpRequest& request) {
    std::string code;
    std::string password;
    std::string language;
    if (request.method == "POST") {
        try {
            auto fields = read_form(request.body);
            code = fields["oobCode"];
            password = fields["newPassword"];
            language = fields["lang"];
        } catch (const InvalidInput&) {
            return expired();
        }
    } else {
        if (const auto it = request.query.find("oobCode"); it != request.query.end()) code = it->second;
        if (const auto it = request.query.find("lang"); it != request.query.end()) language = it->second;
    }
    // Any language other than ar becomes en, so the hidden field only ever carries one of the two.
    if (language != "ar") language = "en";
    // Checked on every request, so a form left open past the code's life fails when submitted.
    const auto checked = accounts.check_reset_code(code);
    if (checked.state == ResetCodeCheck::State::earlier_run) return from_earlier_run(language_of(language));
    if (checked.state != ResetCodeCheck::State::live) return expired();
    // A GET stops at the form; only a POST changes the password.
    if (request.method != "POST") return form(code, checked.email, "", language);

    const std::string problem = accounts.apply_reset(code, password);
    // A reply starting with WEAK_PASSWORD shows the form again with the error. Any other non-empty
    // reply means the code can no longer be used.
    if (problem.rfind("WEAK_PASSWORD", 0) == 0)
        return form(code, checked.email, "Password should be at least 6 characters.", language);
    if (!problem.empty()) return expired();
    return page(200, "Password changed", "<p>You can now sign in with your new password.</p>");
}

}  // namespace zelt::local_cloud
