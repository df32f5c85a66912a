#pragma once
// Password-reset mail as .eml files in a local outbox folder, and the small
// page that the mail's link opens to set a new password.
#include <string>

#include "local_cloud/http.hpp"

namespace zelt::local_cloud {

class Accounts;

// Writes one message (mode 0600: it carries a reset code); false on failure.
bool write_reset_mail(const std::string& outbox_dir, const std::string& email, const std::string& link);

// GET shows the form for a live code; POST (form fields oobCode, newPassword)
// sets the password.
HttpReply reset_page(Accounts& accounts, const HttpRequest& request);

}  // namespace zelt::local_cloud
