/*
 * Opens the service's data, keys and store, and turns each HTTP request into a reply: handle
 * applies the origin rule, the body limits and the mapping from exceptions to statuses, route
 * checks the API key and picks the account, token, reset-page or document endpoint, and
 * documents_route turns an ID token into a uid before handing the rest of the path to Documents.
 * The reset-mail callback given to Accounts reads m_public_base when it runs, so set_public_base
 * must be called before the first reset mail is sent, not before open.
 */
#include "local_cloud/service.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include "local_cloud/accounts/outbox.hpp"
#include "local_cloud/protocol/wire.hpp"
#include "local_cloud/secrets.hpp"
#include "local_cloud/storage/sqlite.hpp"

namespace zelt::local_cloud {

namespace {

constexpr std::string_view k_accounts_prefix = "/identitytoolkit.googleapis.com/v1/accounts:";
constexpr std::string_view k_token_path = "/securetoken.googleapis.com/v1/token";
constexpr std::string_view k_reset_path = "/__/auth/action";
constexpr std::size_t k_large_body_bytes = 256 * 1024;
constexpr const char* k_key_invalid = "API key not valid. Please pass a valid API key.";
constexpr const char* k_key_missing =
    "Method doesn't allow unregistered callers (callers without established identity). Please use API Key or other "
    "form of API consumer identity to call this API.";
constexpr const char* k_unauthenticated =
    "Request had invalid authentication credentials. Expected OAuth 2 access token, login cookie or other valid "
    "authentication credential.";

// Every level made here holds the service's secrets or leads to them, so each
// new one is its owner's alone (the library makes it 0777 less the umask).
Status make_private_directories(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    // Errors are carried in ec rather than thrown; the loop below treats a level whose status
    // fails as missing.
    std::error_code ec;
    // The levels missing before creation are collected first, so only directories made here are
    // narrowed and existing ones keep their modes; symlink_status makes a dangling link count as
    // present.
    std::vector<fs::path> missing;
    for (fs::path p = path; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path())
        missing.push_back(p);
    if (fs::create_directories(path, ec); ec)
        return fail("cannot create the directory " + path.string() + ": " + ec.message());
    // The parent is collected after the child, so the deepest level is narrowed first; each ends
    // at owner_all, that is 0700.
    for (const auto& p : missing)
        if (fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec); ec)
            return fail("cannot make the directory " + p.string() + " private: " + ec.message());
    // create_directories reports no error when the path already exists as a file, so this check
    // catches that case.
    if (!fs::is_directory(path, ec)) return fail(path.string() + " is not a directory");
    return ok_status();
}

}  // namespace

// m_store and m_config come before m_accounts in the class, so both are built before Accounts
// receives *m_store and m_config.accounts.
Service::Service(ServiceConfig config, std::unique_ptr<Store> store, std::string key)
    : m_config(std::move(config)),
      m_store(std::move(store)),
      m_accounts(*m_store, std::move(key), m_config.accounts,
                 [this](const std::string& email, const std::string& code, const std::string& locale) {
                     // The link is built per mail from the request's locale, for example
                     // "...?mode=resetPassword&oobCode=<code>&lang=<tag>", on the base set by
                     // set_public_base.
                     const MailLanguage language = mail_language(locale);
                     const std::string link = m_public_base + std::string(k_reset_path) +
                                              "?mode=resetPassword&oobCode=" + code + "&lang=" + language_tag(language);
                     return write_reset_mail(outbox_directory(m_config.data_dir), email, link, language);
                 }),
      m_documents(*m_store, m_config.project_id) {}

// Steps run in order and stop at the first failure: normalize the path, make the directories, load
// or create the signing key, load or create the API key, then open the SQLite store.
Result<std::unique_ptr<Service>> Service::open(ServiceConfig config) {
    if (config.data_dir.empty()) return fail("the local cloud needs a data directory");
    if (config.project_id.empty()) return fail("the local cloud needs a project id");
    while (config.data_dir.size() > 1 && config.data_dir.back() == '/') config.data_dir.pop_back();
    if (auto made = make_private_directories(outbox_directory(config.data_dir)); !made)
        return std::move(made).take_error();
    auto key = load_or_create_key(config.data_dir + "/cloud-signing.key");
    if (!key) return std::move(key).take_error();
    // A key passed in the options takes precedence over the stored one, and then cloud-api.key is
    // never read or created.
    if (config.api_key.empty()) {
        auto api_key = load_or_create_api_key(config.data_dir + "/cloud-api.key");
        if (!api_key) return std::move(api_key).take_error();
        config.api_key = std::move(*api_key);
    }
    auto store = Store::open(config.data_dir + "/cloud.sqlite3");
    if (!store) return std::move(store).take_error();
    // Accounts receives the project id from the top level, so the two settings cannot disagree.
    config.accounts.project_id = config.project_id;
    return std::make_unique<Service>(std::move(config), std::move(*store), std::move(*key));
}

void Service::add_cors(HttpReply& reply, bool preflight) const {
    reply.headers.emplace_back("Access-Control-Allow-Origin", m_config.allowed_origin);
    reply.headers.emplace_back("Vary", "Origin");
    // Ordinary replies only name the allowed origin; the method, header and cache lists are sent
    // only for preflight requests.
    if (!preflight) return;
    reply.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PATCH, DELETE, OPTIONS");
    reply.headers.emplace_back("Access-Control-Allow-Headers",
                               "Content-Type, Authorization, X-Client-Version, X-Firebase-gmpid, X-Firebase-Client, "
                               "X-Firebase-AppCheck, X-Firebase-Locale, X-Goog-Api-Client, "
                               "google-cloud-resource-prefix, x-goog-request-params");
    reply.headers.emplace_back("Access-Control-Max-Age", "600");
}

// A request without an Origin header is not subject to the origin rule, so callers that are not
// browsers pass it.
HttpReply Service::handle(const HttpRequest& request) {
    const bool reset_page_request = request.path == k_reset_path;
    // Pages of other origins may not drive the service; the reset page may
    // post to itself.
    if (!request.origin.empty() && request.origin != m_config.allowed_origin &&
        !(reset_page_request && request.origin == m_public_base))
        return rpc_error(403, "Origin not allowed.");

    HttpReply reply;
    // A preflight gets an empty 204 with CORS headers and never reaches route or the key check.
    if (request.method == "OPTIONS") {
        reply.status = 204;
        reply.content_type.clear();
    } else if (request.body.size() > m_config.max_body_bytes) {
        reply = rpc_error(413, "Request payload size exceeds the limit.");
    } else {
        try {
            // With the default limits, a body of 256 KiB up to 4 MiB waits for one of the four
            // permits, while smaller bodies never wait.
            const bool large = request.body.size() >= k_large_body_bytes;
            if (large) m_large_bodies.acquire();
            // The guard returns the permit in its destructor, so a permit taken here is also
            // returned when route throws, before the catch clauses build the error reply.
            struct Release {
                std::counting_semaphore<>* gate;
                ~Release() {
                    if (gate) gate->release();
                }
            } release{large ? &m_large_bodies : nullptr};
            reply = route(request);
        } catch (const InvalidInput& e) {
            reply = rpc_error(400, e.message);
        } catch (const Unsupported& e) {
            reply = rpc_error(501, e.message);
        } catch (const sql::SqliteError&) {
            reply = rpc_error(500, "The store failed.");
        } catch (const std::exception&) {
            reply = rpc_error(500, "Internal error.");
        }
    }
    // The reset page gets no cross-origin headers, so pages of other origins cannot read its
    // answers.
    if (!reset_page_request) add_cors(reply, request.method == "OPTIONS");
    return reply;
}

// Other local users reach this port too. Account calls carry no user token
// before sign-in, so each must name the installation's key, as the client
// library does on every call; document calls name it or go without, since
// they need an ID token anyway. The reset page is opened from the mail, and
// its code is the credential.
std::optional<HttpReply> Service::check_api_key(const HttpRequest& request) const {
    // Account and token calls need the key because nothing else identifies their caller before
    // sign-in.
    const bool account_call = request.path.starts_with(k_accounts_prefix) || request.path == k_token_path;
    const auto [first, last] = request.query.equal_range("key");
    if (first == last) {
        if (account_call) return rpc_error(403, k_key_missing);
        return std::nullopt;
    }
    // Every repeated key must match: "?key=<valid>&key=x" is refused. Account calls get the
    // account error shape, and other calls get a plain 400.
    for (auto it = first; it != last; ++it)
        if (!equal_in_constant_time(it->second, m_config.api_key))
            return account_call ? account_error(k_key_invalid) : rpc_error(400, k_key_invalid);
    return std::nullopt;
}

HttpReply Service::route(const HttpRequest& request) {
    const std::string& path = request.path;
    // The reset page is served before the key check, since the link in the mail carries no key.
    if (path == k_reset_path && (request.method == "GET" || request.method == "POST"))
        return reset_page(m_accounts, request);
    if (auto refused = check_api_key(request)) return std::move(*refused);

    if (path.starts_with(k_accounts_prefix)) {
        if (request.method != "POST") return rpc_error(404, "Not found.");
        const std::string_view method = std::string_view(path).substr(k_accounts_prefix.size());
        if (method == "signUp") return m_accounts.sign_up(request.body);
        if (method == "signInWithPassword") return m_accounts.sign_in(request.body);
        if (method == "lookup") return m_accounts.lookup(request.body);
        if (method == "update") return m_accounts.update(request.body);
        if (method == "sendOobCode") return m_accounts.send_oob_code(request.body, request.locale);
        if (method == "resetPassword") return m_accounts.reset_password(request.body);
        // An unknown account method answers as a disabled operation, not 404.
        return account_error("OPERATION_NOT_ALLOWED");
    }
    if (path == k_token_path) {
        if (request.method != "POST") return rpc_error(404, "Not found.");
        return m_accounts.refresh(request.body);
    }
    // The document root is rebuilt from the configured project id on each call; any other
    // project's path gets the missing-database 404.
    const std::string root = "/v1/" + documents_root(m_config.project_id);
    if (path.starts_with(root)) return documents_route(request, path.substr(root.size()));
    if (path.starts_with("/v1/projects/")) return rpc_error(404, "The database does not exist.");
    return rpc_error(404, "Not found.");
}

HttpReply Service::documents_route(const HttpRequest& request, const std::string& rest) {
    // Every document request needs a valid ID token; without one the access
    // rule denies, as it would for any unauthenticated caller.
    const std::string& auth = request.authorization;
    // A missing header is treated like an unauthenticated caller under the access rule (403),
    // while a malformed or invalid token gets 401.
    if (auth.empty()) return rpc_error(403, "Missing or insufficient permissions.");
    if (!auth.starts_with("Bearer ")) return rpc_error(401, k_unauthenticated);
    // Seven is the length of "Bearer ", so only the token text is checked.
    const auto signed_in = m_accounts.signed_in_uid(std::string_view(auth).substr(7));
    if (!signed_in) return rpc_error(401, k_unauthenticated);
    const std::string& uid = *signed_in;

    const auto colon = rest.rfind(':');
    // A colon counts as a method separator only when no slash follows it, so "/users/a:runQuery"
    // calls runQuery on "users/a", while "/a:b/c" is read as a document path.
    if (request.method == "POST" && colon != std::string::npos && rest.find('/', colon) == std::string::npos) {
        const std::string method = rest.substr(colon + 1);
        const std::string parent = rest.substr(0, colon);
        if (parent.empty() && method == "commit") return m_documents.commit(uid, request.body);
        if (parent.empty() && method == "batchGet") return m_documents.batch_get(uid, request.body);
        if (method == "runQuery") {
            // A runQuery parent must begin with a slash; that slash is dropped so Documents
            // receives a relative path.
            if (!parent.empty() && parent.front() != '/') return rpc_error(404, "Not found.");
            return m_documents.run_query(uid, parent.empty() ? parent : parent.substr(1), request.body);
        }
        return rpc_error(501, "Method " + method + " is not supported.");
    }
    // A bare "/" or an empty rest names no document.
    if (rest.size() < 2 || rest.front() != '/') return rpc_error(404, "Not found.");
    const std::string doc_path = rest.substr(1);
    if (request.method == "GET") return m_documents.get(uid, doc_path);
    if (request.method == "PATCH") {
        // Only the "key" parameter, already checked in route, is accepted; update masks and
        // preconditions are refused with 501.
        for (const auto& [name, value] : request.query)
            if (name != "key") return rpc_error(501, "PATCH parameter " + name + " is not supported.");
        return m_documents.patch(uid, doc_path, request.body);
    }
    return rpc_error(501, "Method not supported.");
}

}  // namespace zelt::local_cloud
