#pragma once
// Password-reset mail as .eml files in a local outbox folder, and the small
// page that the mail's link opens to set a new password.
#include <string>
#include <string_view>

#include "local_cloud/http/http.hpp"

namespace zelt::local_cloud {

class Accounts;

// The languages of the mail and of the page its link opens.
enum class MailLanguage { en, ar };

// From the locale the asking page names (X-Firebase-Locale: "ar", "ar-EG",
// "en-US"...): Arabic for any Arabic code, else English.
MailLanguage mail_language(std::string_view locale);
// The tag the reset link carries, read back by the page.
const char* language_tag(MailLanguage language);

// Where the mail goes, inside the service's data directory.
std::string outbox_directory(const std::string& data_dir);

// Writes one message (mode 0600: it carries a reset code); false on failure.
bool write_reset_mail(const std::string& outbox_dir, const std::string& email, const std::string& link,
                      MailLanguage language = MailLanguage::en);

// GET shows the form for a live code; POST (form fields oobCode, newPassword,
// lang) sets the password. The page asks as much of a new password as
// registration does: at least 12 characters.
HttpReply reset_page(Accounts& accounts, const HttpRequest& request);

}  // namespace zelt::local_cloud
