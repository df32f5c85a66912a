#include "shell/gtk/gtk_shell.hpp"

#include <algorithm>
#include <atomic>
#include <iostream>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "lib/commands.hpp"
#include "shell/bridge_request.hpp"
#include "shell/gtk/gtk_support.hpp"
#include "shell/navigation.hpp"
#include "shell/page_stopped.hpp"

namespace zelt::shell {
namespace {

using nlohmann::json;

// A script message's reply, answered once on the UI thread. The WebKit objects
// are released on the UI thread too, whichever thread drops the last owner.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : m_reply(webkit_script_message_reply_ref(reply)), m_context(JSC_CONTEXT(g_object_ref(context))) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() {
        auto* reply = m_reply;
        auto* context = m_context;
        if (!reply) return;
        on_ui_thread([reply, context] {
            webkit_script_message_reply_return_error_message(reply, "the request ended without an answer");
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

    void answer(CommandResult result) {
        if (m_answered.exchange(true)) return;
        auto* reply = std::exchange(m_reply, nullptr);
        auto* context = std::exchange(m_context, nullptr);
        on_ui_thread([reply, context, result = std::move(result)] {
            if (result) {
                auto text = result->dump(-1, ' ', false, json::error_handler_t::replace);
                JSCValue* value = jsc_value_new_string(context, text.c_str());
                webkit_script_message_reply_return_value(reply, value);
                g_object_unref(value);
            } else {
                webkit_script_message_reply_return_error_message(reply, result.error().c_str());
            }
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

private:
    std::atomic<bool> m_answered{false};
    WebKitScriptMessageReply* m_reply;
    JSCContext* m_context;
};

}  // namespace

void GtkShell::on_script_message(void* value_ptr, void* reply_ptr) {
    auto* value = static_cast<JSCValue*>(value_ptr);
    auto pending =
        std::make_shared<PendingReply>(static_cast<WebKitScriptMessageReply*>(reply_ptr), jsc_value_get_context(value));
    Responder respond = [pending](CommandResult result) { pending->answer(std::move(result)); };

    GChars text(jsc_value_to_json(value, 0));
    auto request = parse_bridge_request(text ? text.get() : "");
    const char* uri = webkit_web_view_get_uri(m_view);
    // Frames of other origins can reach the message handler but never see the
    // token, which lives only in the top frame of the application's origin.
    if (!request || request->token != m_options.token || !uri || origin_of(uri) != m_context.origin)
        return respond(fail(std::string(refused_origin_text)));

    if (request->args_error) return respond(fail(*request->args_error));

    if (is_plugin_request(request->name)) return m_plugins->handle(request->name, request->args, respond);

    std::string name = request->name;
    Invocation invocation{name, std::move(request->args), handle(), m_state};
    if (!m_commands.dispatch(std::move(invocation), respond)) respond(fail(command_not_found_text(name)));
}

void GtkShell::emit(const std::string& event, const nlohmann::json& payload) {
    if (m_outbox.post_event(event, payload)) wake();
}

void GtkShell::send_to_channel(std::uint32_t channel_id, const nlohmann::json& message) {
    if (m_outbox.post_channel(channel_id, message)) wake();
}

void GtkShell::wake() {
    if (m_drain_scheduled.exchange(true)) return;
    g_idle_add(
        [](gpointer self) -> gboolean {
            static_cast<GtkShell*>(self)->drain_outbox();
            return G_SOURCE_REMOVE;
        },
        this);
}

void GtkShell::drain_outbox() {
    m_drain_scheduled = false;  // before draining: a post from now on schedules again
    auto script = m_outbox.drain();
    if (script.empty() || !m_view) return;
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

// ---- the page's origin --------------------------------------------------------

void GtkShell::on_scheme_request(void* request_ptr) {
    auto* request = static_cast<WebKitURISchemeRequest*>(request_ptr);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    GChars path(g_uri_unescape_string(raw_path ? raw_path : "/", nullptr));
    AssetResponse answer = m_context.assets.answer(path ? path.get() : (raw_path ? raw_path : "/"), m_context.origin);

    auto body = std::make_unique<std::string>(std::move(answer.body));
    const std::size_t length = body->size();
    const void* bytes = body->data();
    std::string* owner = body.release();  // freed with the GBytes
    GBytes* data = g_bytes_new_with_free_func(
        bytes, length, [](gpointer p) { delete static_cast<std::string*>(p); }, owner);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    g_bytes_unref(data);

    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    // fetch() sees only the header map, not the content type set above.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [key, value] : answer.headers) soup_message_headers_append(headers, key.c_str(), value.c_str());
    if (!m_options.content_policy.empty())
        soup_message_headers_append(headers, "Content-Security-Policy", m_options.content_policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

bool GtkShell::on_decide_policy(void* decision_ptr, int type) {
    auto* decision = static_cast<WebKitPolicyDecision*>(decision_ptr);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return false;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The stopped page has no script: its close button is a form the shell answers.
    if (m_stopped_page == StoppedPage::shown && uri && is_stopped_page_close(uri, m_context.origin) &&
        webkit_navigation_action_is_user_gesture(action)) {
        webkit_policy_decision_ignore(decision);
        close_window();
        return true;
    }
    // A script's link click or form submission is still of those navigation
    // types; only WebKit's gesture flag tells the user's own apart.
    NavigationRequest request{uri ? uri : "", type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                              webkit_navigation_action_is_user_gesture(action) != FALSE};
    switch (judge_navigation(request, m_context.origin)) {
        case Navigation::allow: return false;  // WebKit's default: use
        case Navigation::open_externally:
            webkit_policy_decision_ignore(decision);
            if (auto status = open_uri(request.uri.data(), ""); !status)
                std::cerr << "zelt: cannot hand an address to the system: " << status.error() << std::endl;
            return true;
        case Navigation::block: webkit_policy_decision_ignore(decision); return true;
    }
    return false;
}

void GtkShell::on_load_changed(int event) {
    if (event == WEBKIT_LOAD_STARTED) m_outbox.forget_listeners();
    // Decoding the icon and handing its pixels to the display cost the first
    // screen about a tenth of a second when done before the window showed.
    if (event == WEBKIT_LOAD_FINISHED) set_icon_in_background();
    if (event == WEBKIT_LOAD_COMMITTED) {
        if (m_stopped_page == StoppedPage::loading)
            m_stopped_page = StoppedPage::shown;
        else
            m_stopped_page = StoppedPage::none;  // the page itself, or another of its origin
        const char* uri = webkit_web_view_get_uri(m_view);
        if (!uri || origin_of(uri) != m_context.origin) load_interface();  // never stay on a foreign page
    }
}

namespace {
// A page that keeps failing is left as it is rather than loaded again and again.
constexpr std::int64_t kPageFailureWindowUs = 60 * G_USEC_PER_SEC;
constexpr std::size_t kPageReloadsPerWindow = 3;
constexpr std::size_t kStoppedPageShowsPerWindow = 3;
constexpr guint kStoppedPagePauseSeconds = 5;
}  // namespace

// WebKit's renderer can fail under some software GL drivers; without this the
// window would stay blank until the user restarted the application.
void GtkShell::on_web_process_terminated(int reason) {
    if (reason != WEBKIT_WEB_PROCESS_CRASHED && reason != WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) return;
    set_icon_in_background();  // a page that never finished loading still leaves the window its icon
    const std::int64_t now = g_get_monotonic_time();
    std::erase_if(m_page_failures, [now](std::int64_t at) { return now - at > kPageFailureWindowUs; });
    m_page_failures.push_back(now);
    const char* what = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "ran out of memory";
    if (m_stopped_page != StoppedPage::none) {
        // The window's only page has no process now: say it again, or the
        // window keeps a picture whose buttons answer nothing. A process that
        // cannot even show that is given a pause between attempts.
        const bool again_and_again = m_page_failures.size() > kPageReloadsPerWindow + kStoppedPageShowsPerWindow;
        std::cerr << "zelt: the page's process " << what
                  << " while the window said that the page had stopped; the window says so again" << std::endl;
        if (!again_and_again) return show_stopped_page();
        if (m_stopped_page_pending) return;
        m_stopped_page_pending = true;
        g_timeout_add_seconds(
            kStoppedPagePauseSeconds,
            [](gpointer self) -> gboolean {
                auto* shell = static_cast<GtkShell*>(self);
                shell->m_stopped_page_pending = false;
                if (shell->m_stopped_page != StoppedPage::none) shell->show_stopped_page();
                return G_SOURCE_REMOVE;
            },
            this);
        return;
    }
    if (m_page_failures.size() > kPageReloadsPerWindow) {
        std::cerr << "zelt: the page's process " << what << " again; the window says so" << std::endl;
        show_stopped_page();
        return;
    }
    std::cerr << "zelt: the page's process " << what << "; loading the page again" << std::endl;
    webkit_web_view_reload(m_view);
}

// The user decides when to try again: its button loads the page anew.
void GtkShell::show_stopped_page() {
    std::vector<std::string> languages;
    for (const gchar* const* name = g_get_language_names(); *name; ++name) languages.emplace_back(*name);
    const std::string home = m_context.origin + "/";
    m_stopped_language = stopped_page_language(languages);
    const std::string html = stopped_page_html(m_stopped_language, home, m_context.origin);
    m_stopped_page = StoppedPage::loading;
    webkit_web_view_load_alternate_html(m_view, html.c_str(), home.c_str(), nullptr);
}

}  // namespace zelt::shell
