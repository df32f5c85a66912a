#pragma once
// The embedded account and document service on 127.0.0.1: started by the
// application in local mode, or alone by zelt-local-cloud.
#include <cstdint>
#include <memory>
#include <string>

#include "lib/result.hpp"

namespace zelt::local_cloud {

struct Options {
    std::string data_dir;
    std::uint16_t port = 0;  // 0: any free port
    std::string allowed_origin = "zelt://localhost";
    std::string project_id;
    std::string api_key;
};

// Knobs for tests and benchmarks; the defaults are the service's own.
struct Tuning {
    int max_failed_sign_ins = 10;
    std::int64_t failure_window_ms = 15 * 60 * 1000;
    unsigned password_time_cost = 2;
    unsigned password_memory_kib = 19 * 1024;
    std::size_t worker_threads = 32;
};

class Server {
public:
    static Result<std::unique_ptr<Server>> start(const Options& options);
    static Result<std::unique_ptr<Server>> start(const Options& options, const Tuning& tuning);
    std::uint16_t port() const;
    ~Server();  // stops and joins

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    struct Impl;
    explicit Server(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace zelt::local_cloud
