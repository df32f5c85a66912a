#pragma once
// The embedded account and document service on 127.0.0.1: started by the
// application in local mode, or alone by zelt-local-cloud.
#include <cstdint>
#include <memory>
#include <string>

#include "lib/result.hpp"
#include "local_cloud/accounts/sign_in_limiter.hpp"

namespace zelt::local_cloud {

struct Options {
    std::string data_dir;
    std::uint16_t port = 0;  // 0: any free port
    std::string allowed_origin = "zelt://localhost";
    std::string project_id;
    std::string api_key;  // empty: the installation's own key, made once in the data directory
};

// Knobs for tests and benchmarks; the defaults are the service's own.
struct Tuning {
    SignInLimits sign_in;
    int max_reset_mails = 5;
    std::int64_t reset_mail_window_ms = 60 * 60 * 1000;
    unsigned password_time_cost = 2;
    unsigned password_memory_kib = 19 * 1024;
    unsigned max_concurrent_hashes = 4;
    std::size_t worker_threads = 48;
    // Below the worker count, so one local user cannot occupy them all.
    std::size_t connections_per_client = 16;
    // Workers only the owner (the user running the service) may take, so
    // other users together hold worker_threads - owner_share at most.
    std::size_t owner_share = 16;
    std::int64_t request_timeout_ms = 10 * 1000;  // a whole request, however slowly it trickles in
    std::int64_t write_timeout_ms = 10 * 1000;
    std::int64_t keep_alive_ms = 2 * 1000;  // stopping waits for idle connections this long at most
};

class Server {
public:
    static Result<std::unique_ptr<Server>> start(const Options& options);
    static Result<std::unique_ptr<Server>> start(const Options& options, const Tuning& tuning);
    std::uint16_t port() const;
    // The key callers name as `key=`; the page receives it with its settings.
    const std::string& api_key() const;
    ~Server();  // stops and joins

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    struct Impl;
    explicit Server(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace zelt::local_cloud
