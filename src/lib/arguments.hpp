#pragma once
// Decoding of a command's named arguments. Every failure text is part of the
// page-facing contract and is produced here only.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/application_handle.hpp"
#include "lib/result.hpp"

namespace zelt {

// The arguments of one request: a JSON value, or raw bytes (which carry no keys).
struct Arguments {
    Arguments() = default;
    explicit Arguments(nlohmann::json v, bool raw = false) : value(std::move(v)), raw_bytes(raw) {}

    nlohmann::json value = nlohmann::json::object();
    bool raw_bytes = false;
    // Top-level keys whose value held a lone UTF-16 surrogate: reading one fails
    // and names it, rather than two different texts reading alike.
    std::set<std::string, std::less<>> lone_surrogate_keys;
};

// The arguments of a request written as JSON text. A page's JSON encoder
// writes half of a cut character as a lone "\uD83D" escape, which no parser
// accepts as text; such a value is kept out of reach of its command instead
// of refusing the whole request. Fails only when the text is not JSON.
Result<Arguments> parse_arguments(std::string_view json_text);

// The word a wrong-type failure names as the expected type.
enum class TextKind { string, borrowed_string };

class ArgumentReader {
public:
    ArgumentReader(std::string_view command, const Arguments& args) : m_command(command), m_args(args) {}

    Result<std::string> text(std::string_view key, TextKind kind = TextKind::string) const;
    // A text that names a file. One holding a NUL byte is refused: the system
    // would take the name only up to it, and act on another file than asked.
    Result<std::string> path(std::string_view key, TextKind kind = TextKind::string) const;
    Result<bool> boolean(std::string_view key) const;
    Result<std::uint16_t> u16(std::string_view key) const;
    Result<nlohmann::json> sequence(std::string_view key) const;
    // A sequence whose every element is text.
    Result<std::vector<std::string>> texts(std::string_view key) const;
    Result<Channel> channel(std::string_view key, const ApplicationHandle& app) const;

    // Optional arguments: absent, or of another type, reads as absent.
    std::optional<std::string> optional_text(std::string_view key) const;
    const nlohmann::json* optional_value(std::string_view key) const;

private:
    // The value under key, or the framed missing-key / bytes-payload failure.
    Result<const nlohmann::json*> lookup(std::string_view key) const;
    Error framed(std::string_view key, const std::string& reason) const;
    Error wrong_type(std::string_view key, const nlohmann::json& value, std::string_view expected) const;

    std::string m_command;
    const Arguments& m_args;
};

// "null", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"x\"", "sequence", "map".
std::string describe_json_kind(const nlohmann::json& value);

// The id after the first "__CHANNEL__:" marker, when a whole u32 follows it.
std::optional<std::uint32_t> parse_channel_reference(std::string_view text);

}  // namespace zelt
