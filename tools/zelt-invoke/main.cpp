// zelt-invoke NAME 'JSON-ARGS': one request through the application's own
// dispatcher, answered as one JSON line on standard output.
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "app/command_table.hpp"
#include "lib/commands.hpp"
#include "settings/settings.hpp"

namespace {

// Events and channel messages become JSON lines on stderr; the save dialog is
// answered from ZELT_INVOKE_DIALOG ("cancel" or a path).
class HeadlessHost final : public zelt::ApplicationHost {
public:
    void emit(const std::string& event, const nlohmann::json& payload) override {
        print({{"event", event}, {"payload", payload}});
    }
    void send_to_channel(std::uint32_t id, const nlohmann::json& message) override {
        print({{"channel", id}, {"message", message}});
    }
    zelt::Result<std::optional<std::string>> save_file_dialog(const zelt::SaveDialogRequest& request) override {
        print({{"dialog", "save"}, {"defaultName", request.default_name}});
        const char* answer = std::getenv("ZELT_INVOKE_DIALOG");
        // An unset variable or the literal "cancel" yields an empty optional, which reports the
        // dialog as dismissed; any other value is returned as the chosen path.
        if (!answer || std::string(answer) == "cancel") return std::optional<std::string>{};
        return std::optional<std::string>{answer};
    }

private:
    void print(const nlohmann::json& line) {
        // The lock keeps lines whole when events or channel messages arrive from several threads
        // at once.
        std::lock_guard lock(m_mutex);
        // An indent of -1 keeps each record on one line, and the replace handler substitutes
        // invalid UTF-8 instead of throwing.
        std::cerr << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    }
    std::mutex m_mutex;
};

int usage() {
    std::cerr << "usage: zelt-invoke NAME ['JSON-ARGS']\n       zelt-invoke --settings\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const auto settings = zelt::settings::load_reporting(zelt::process_environment(), "zelt-invoke");
    // This check comes before the argument count check, so "--settings" is honoured only as the
    // sole argument; settings are loaded either way.
    if (argc == 2 && std::string(argv[1]) == "--settings") {
        std::cout << zelt::settings::masked_dump(settings).dump(2) << std::endl;
        return 0;
    }
    if (argc < 2 || argc > 3) return usage();

    // With no JSON argument the command receives a default-constructed argument set.
    zelt::Arguments args;
    if (argc == 3) {
        auto parsed = zelt::parse_arguments(argv[2]);
        if (!parsed) {
            std::cerr << "zelt-invoke: " << parsed.error() << "\n";
            return 2;
        }
        args = std::move(*parsed);
    }

    auto host = std::make_shared<HeadlessHost>();
    zelt::ApplicationHandle app(host);
    auto state = std::make_shared<zelt::SharedState>();
    state->manage(app);

    std::promise<zelt::CommandResult> answer;
    auto done = answer.get_future();
    zelt::Invocation inv{argv[1], std::move(args), app, state};
    const auto table = zelt::app::application_commands(settings);
    // The return value only says whether the name is known; the result arrives later through the
    // callback, which fulfils the promise.
    bool found = table.dispatch(std::move(inv), [&answer](zelt::CommandResult r) { answer.set_value(std::move(r)); });

    nlohmann::ordered_json line;
    if (!found) {
        line = {{"err", zelt::command_not_found_text(argv[1])}};
    } else {
        // This blocks until the command calls back.
        auto result = done.get();
        line = result ? nlohmann::ordered_json{{"ok", *result}} : nlohmann::ordered_json{{"err", result.error()}};
    }
    // Command failures are reported here as an "err" line, yet the process still exits with status
    // 0.
    std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    // The explicit flush is required because std::_Exit skips destructors and stream flushing.
    std::cout.flush();
    // Runtime threads may still hold work the answer did not wait for.
    std::_Exit(0);
}
