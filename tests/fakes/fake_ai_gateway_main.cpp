// zelt-fake-ai-gateway: serves a scripted OpenRouter-style event stream on
// 127.0.0.1 for the interface's end-to-end tests.
//
//   zelt-fake-ai-gateway [--port N] [--script FILE]
//
// FILE holds a JSON array of replies, used in order (the last repeats):
//   {"status": 200, "content": ["Hel", "lo"], "gapMs": 20}  one event per text, then [DONE]
//   {"status": 200, "pieces": ["data: ...\n\n"], "dropAfter": true}  raw stream pieces
//   {"status": 401, "pieces": ["{\"error\":...}"]}  an unsuccessful answer
// A reply with "when": "TEXT" answers only requests whose body holds TEXT
// (replies of the same TEXT in order, the last repeating); the others keep
// the plain sequence.
// Prints "listening on http://127.0.0.1:PORT" once ready; runs until SIGINT
// or SIGTERM.
#include <csignal>
#include <fstream>
#include <iostream>
#include <string>

#include <pthread.h>

#include "fakes/fake_gateway.hpp"

namespace {

zelt::fakes::StreamReply reply_from(const nlohmann::json& entry) {
    zelt::fakes::StreamReply reply;
    std::chrono::milliseconds gap{entry.value("gapMs", 0)};
    if (entry.contains("content")) {
        reply = zelt::fakes::answer_stream(entry.at("content").get<std::vector<std::string>>(), gap);
    } else {
        reply.pieces = entry.value("pieces", std::vector<std::string>{});
        reply.gap = gap;
    }
    reply.status = entry.value("status", 200);
    reply.drop_after = entry.value("dropAfter", false);
    reply.when = entry.value("when", std::string{});
    return reply;
}

int usage() {
    std::cerr << "usage: zelt-fake-ai-gateway [--port N] [--script FILE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::string script_path;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            try {
                port = std::stoi(argv[++i]);
            } catch (const std::exception&) {
                return usage();
            }
            if (port < 0 || port > 65535) return usage();
        } else if (arg == "--script" && i + 1 < argc) {
            script_path = argv[++i];
        } else {
            return usage();
        }
    }

    std::vector<zelt::fakes::StreamReply> replies;
    if (!script_path.empty()) {
        std::ifstream in(script_path);
        try {
            auto script = nlohmann::json::parse(in);
            for (const auto& entry : script) replies.push_back(reply_from(entry));
        } catch (const std::exception& e) {
            std::cerr << "zelt-fake-ai-gateway: cannot read " << script_path << ": " << e.what() << '\n';
            return 1;
        }
    }

    // Block the stop signals before any thread starts, then wait for one.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        zelt::fakes::FakeGateway gateway(port);
        if (!replies.empty()) gateway.script(std::move(replies));
        std::cout << "listening on http://127.0.0.1:" << gateway.port() << std::endl;
        int received = 0;
        sigwait(&stop_signals, &received);
    } catch (const std::exception& e) {
        std::cerr << "zelt-fake-ai-gateway: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
