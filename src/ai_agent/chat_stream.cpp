/*
 * Splits the decoded body into server-sent events and pulls answer text out of them. feed adds
 * decoded bytes to a buffer kept across calls, hands each complete event to handle_event, and
 * keeps any unfinished tail for the next call. handle_event scans the lines of an event for JSON
 * payloads.
 */
#include "ai_agent/chat_stream.hpp"

#include <nlohmann/json.hpp>

#include "lib/text.hpp"

namespace zelt::ai_agent {

std::optional<std::string> ChatStreamReader::feed(std::string_view bytes,
                                                  const std::function<void(const std::string&)>& on_piece) {
    m_buffer += m_decoder.feed(bytes);
    std::size_t start = 0;
    for (;;) {
        std::size_t end = m_buffer.find("\n\n", start);
        if (end == std::string::npos) break;
        auto failure = handle_event(std::string_view(m_buffer).substr(start, end - start), on_piece);
        start = end + 2;
        if (failure) {
            // Events after a failing one are not handled, but they stay in the buffer.
            m_buffer.erase(0, start);
            return failure;
        }
    }
    // Consumed events are erased once per call rather than once per event; for example, "a\n\nb"
    // leaves "b" buffered.
    m_buffer.erase(0, start);
    // Only the unfinished tail is measured here, and swapping with an empty string also frees its
    // capacity.
    if (m_buffer.size() > max_event_bytes) {
        std::string().swap(m_buffer);
        return "Model '" + m_model + "' sent an event larger than 1 MiB";
    }
    return std::nullopt;
}

std::optional<std::string> ChatStreamReader::handle_event(std::string_view event,
                                                          const std::function<void(const std::string&)>& on_piece) {
    static constexpr std::string_view prefix = "data: ";
    for (;;) {
        std::size_t eol = event.find('\n');
        std::string_view line = event.substr(0, eol);
        if (line.substr(0, prefix.size()) == prefix) {
            std::string_view payload = trim(line.substr(prefix.size()));
            if (payload == "[DONE]") break;  // the rest of this event only
            // Parsing without exceptions yields a discarded value for malformed JSON, which fails
            // is_object and is ignored.
            auto chunk = nlohmann::json::parse(payload, nullptr, false);
            if (chunk.is_object()) {
                // An error object ends the stream with its message, or with a generic text when
                // message is missing or is not a string.
                if (auto error = chunk.find("error"); error != chunk.end()) {
                    const nlohmann::json* message = nullptr;
                    if (error->is_object()) {
                        auto m = error->find("message");
                        if (m != error->end() && m->is_string()) message = &*m;
                    }
                    return "Model '" + m_model + "' stream error: " +
                           (message ? message->get<std::string>() : std::string("Unknown stream error"));
                }
                auto choices = chunk.find("choices");
                if (choices != chunk.end() && choices->is_array() && !choices->empty()) {
                    const auto& first = choices->front();
                    if (first.is_object()) {
                        auto delta = first.find("delta");
                        if (delta != first.end() && delta->is_object()) {
                            auto content = delta->find("content");
                            if (content != delta->end() && content->is_string()) {
                                // Only choices[0].delta.content counts, and an empty string still
                                // marks the answer as received.
                                m_received = true;
                                on_piece(content->get<std::string>());
                            }
                        }
                    }
                }
            }
        }
        // A last line with no line feed ends the scan after it has been handled.
        if (eol == std::string_view::npos) break;
        event.remove_prefix(eol + 1);
    }
    return std::nullopt;
}

}  // namespace zelt::ai_agent
