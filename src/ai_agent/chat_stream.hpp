#pragma once
// Reads the gateway's server-sent events as they arrive: bytes are decoded as
// one UTF-8 stream, events end at a blank line, and each "data: " line of an
// event yields a piece of answer text, an error, or nothing.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/utf8.hpp"

namespace zelt::ai_agent {

// An event is held until its blank line arrives; the gateway's are a few
// hundred bytes, so one that grows past this is ended rather than kept.
inline constexpr std::size_t max_event_bytes = 1u << 20;

class ChatStreamReader {
public:
    explicit ChatStreamReader(std::string model) : m_model(std::move(model)) {}

    // Feeds one read of the body; on_piece gets each answer text in order.
    // Answers the failure text when an event carried an error object or an
    // unfinished event grew past max_event_bytes; the stream must not be read
    // further then.
    std::optional<std::string> feed(std::string_view bytes, const std::function<void(const std::string&)>& on_piece);

    // Whether any answer text (even an empty one) has arrived.
    bool received() const noexcept { return m_received; }

private:
    std::optional<std::string> handle_event(std::string_view event,
                                            const std::function<void(const std::string&)>& on_piece);

    std::string m_model;
    Utf8StreamDecoder m_decoder;
    std::string m_buffer;
    bool m_received = false;
};

}  // namespace zelt::ai_agent
