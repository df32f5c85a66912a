#include "lib/arguments.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zelt {
namespace {

constexpr std::string_view channel_marker = "__CHANNEL__:";

// Debug-style quoting: the page sees the string the way the reason quotes it.
std::string quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[12];
                std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

// Shortest round-trip text without exponent; integral values keep a ".0".
std::string float_text(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    std::string s(buf, ec == std::errc{} ? end : buf);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

}  // namespace

std::string describe_json_kind(const nlohmann::json& value) {
    using T = nlohmann::json::value_t;
    switch (value.type()) {
    case T::null: return "null";
    case T::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case T::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case T::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case T::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case T::string: return "string " + quote(value.get_ref<const std::string&>());
    case T::array: return "sequence";
    case T::binary: return "sequence";
    case T::object: return "map";
    case T::discarded: break;
    }
    return "null";
}

std::optional<std::uint32_t> parse_channel_reference(std::string_view text) {
    auto at = text.find(channel_marker);
    if (at == std::string_view::npos) return std::nullopt;
    auto digits = text.substr(at + channel_marker.size());
    if (digits.empty()) return std::nullopt;
    std::uint32_t id = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return id;
}

Error ArgumentReader::framed(std::string_view key, const std::string& reason) const {
    return fail("invalid args `" + std::string(key) + "` for command `" + m_command + "`: " + reason);
}

Error ArgumentReader::wrong_type(std::string_view key, const nlohmann::json& value,
                                 std::string_view expected) const {
    return framed(key, "invalid type: " + describe_json_kind(value) + ", expected " + std::string(expected));
}

Result<const nlohmann::json*> ArgumentReader::lookup(std::string_view key) const {
    if (m_args.raw_bytes) {
        return framed(key, "command " + m_command + " expected a value for key " + std::string(key) +
                               " but the IPC call used a bytes payload");
    }
    if (m_args.value.is_object()) {
        auto it = m_args.value.find(key);
        if (it != m_args.value.end()) return &*it;
    }
    return framed(key, "command " + m_command + " missing required key " + std::string(key));
}

Result<std::string> ArgumentReader::text(std::string_view key, TextKind kind) const {
    auto found = lookup(key);
    if (!found) return std::move(found).take_error();
    const auto& v = **found;
    if (!v.is_string()) return wrong_type(key, v, kind == TextKind::borrowed_string ? "a borrowed string" : "a string");
    return v.get<std::string>();
}

Result<std::uint16_t> ArgumentReader::u16(std::string_view key) const {
    auto found = lookup(key);
    if (!found) return std::move(found).take_error();
    const auto& v = **found;
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n > std::numeric_limits<std::uint16_t>::max())
            return framed(key, "invalid value: integer `" + std::to_string(n) + "`, expected u16");
        return static_cast<std::uint16_t>(n);
    }
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        if (n < 0 || n > std::numeric_limits<std::uint16_t>::max())
            return framed(key, "invalid value: integer `" + std::to_string(n) + "`, expected u16");
        return static_cast<std::uint16_t>(n);
    }
    return wrong_type(key, v, "u16");
}

Result<nlohmann::json> ArgumentReader::sequence(std::string_view key) const {
    auto found = lookup(key);
    if (!found) return std::move(found).take_error();
    const auto& v = **found;
    if (!v.is_array()) return wrong_type(key, v, "a sequence");
    return v;
}

Result<Channel> ArgumentReader::channel(std::string_view key, const ApplicationHandle& app) const {
    auto found = lookup(key);
    if (!found) return std::move(found).take_error();
    const auto& v = **found;
    if (!v.is_string()) return wrong_type(key, v, "a string");
    const auto& s = v.get_ref<const std::string&>();
    auto id = parse_channel_reference(s);
    if (!id) return fail("invalid channel value `" + s + "`, expected a string in the `__CHANNEL__:ID` format");
    return Channel(*id, app);
}

}  // namespace zelt
