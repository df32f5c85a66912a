// zelt-fake-scanner: serves a scripted malware-scanning service on 127.0.0.1
// for the interface's end-to-end tests.
//
//   zelt-fake-scanner --script FILE
//
// FILE holds one JSON object from "METHOD /path" (relative to /api/v3) to a
// list of replies, used in order (the last repeats):
//   {"POST /urls": [{"status": 200, "body": {"data": {"id": "a1"}}}],
//    "GET /analyses/a1": [{"body": {...}, "delayMs": 50}]}
// A body that is a JSON string is sent as that text; any other value as its
// JSON form. Unscripted requests get 404. Prints "listening on BASE_URL" once
// ready; runs until SIGINT or SIGTERM.
#include <csignal>
#include <fstream>
#include <iostream>
#include <string>

#include <pthread.h>

#include <nlohmann/json.hpp>

#include "fakes/fake_scanner.hpp"

namespace {

zelt::fakes::Reply reply_from(const nlohmann::json& entry) {
    zelt::fakes::Reply reply;
    reply.status = entry.value("status", 200);
    if (auto body = entry.find("body"); body != entry.end()) {
        reply.body = body->is_string() ? body->get<std::string>() : body->dump();
    }
    reply.delay = std::chrono::milliseconds(entry.value("delayMs", 0));
    return reply;
}

int usage() {
    std::cerr << "usage: zelt-fake-scanner --script FILE\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string script_path;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--script" && i + 1 < argc) {
            script_path = argv[++i];
        } else {
            return usage();
        }
    }
    if (script_path.empty()) return usage();

    nlohmann::json script;
    try {
        std::ifstream in(script_path);
        script = nlohmann::json::parse(in);
        if (!script.is_object()) throw std::runtime_error("the script must be a JSON object");
    } catch (const std::exception& e) {
        std::cerr << "zelt-fake-scanner: cannot read " << script_path << ": " << e.what() << '\n';
        return 1;
    }

    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        zelt::fakes::FakeScanner scanner;
        for (const auto& [route, replies] : script.items()) {
            auto blank = route.find(' ');
            if (blank == std::string::npos || !replies.is_array()) {
                std::cerr << "zelt-fake-scanner: bad route \"" << route << "\"\n";
                return 1;
            }
            std::vector<zelt::fakes::Reply> scripted;
            for (const auto& reply : replies) scripted.push_back(reply_from(reply));
            scanner.script(route.substr(0, blank), route.substr(blank + 1), std::move(scripted));
        }
        std::cout << "listening on " << scanner.base_url() << std::endl;
        int received = 0;
        sigwait(&stop_signals, &received);
    } catch (const std::exception& e) {
        std::cerr << "zelt-fake-scanner: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
