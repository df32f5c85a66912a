#pragma once
// Awaitable forms of the client's calls. The completion is posted back to the
// awaiting coroutine's executor, so command bodies resume on the shared
// runtime, never on the client's background thread.
#include <memory>
#include <utility>

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>

#include "lib/runtime.hpp"
#include "net/http_client.hpp"

namespace zelt::net {

template <class Token>
auto async_send(const Client& client, Request request, Token&& token) {
    return asio::async_initiate<Token, void(Result<Response>)>(
        [&client](auto handler, Request req) {
            auto executor = asio::get_associated_executor(handler, runtime_executor());
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            client.send(std::move(req), [shared, executor](Result<Response> result) {
                auto boxed = std::make_shared<Result<Response>>(std::move(result));
                asio::post(executor, [shared, boxed] { std::move (*shared)(std::move(*boxed)); });
            });
        },
        token, std::move(request));
}

// The sink runs on the client's background thread as pieces arrive.
template <class Token>
auto async_stream(const Client& client, Request request, BodySink sink, Token&& token) {
    return asio::async_initiate<Token, void(StreamOutcome)>(
        [&client](auto handler, Request req, BodySink body_sink) {
            auto executor = asio::get_associated_executor(handler, runtime_executor());
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            client.stream(std::move(req), std::move(body_sink), [shared, executor](StreamOutcome outcome) {
                asio::post(executor, [shared, outcome = std::move(outcome)]() mutable {
                    std::move (*shared)(std::move(outcome));
                });
            });
        },
        token, std::move(request), std::move(sink));
}

}  // namespace zelt::net
