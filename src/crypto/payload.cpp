/*
 * Writes the encrypted-text envelope as compact JSON wrapped in Base64, and reads it back through
 * a streaming parser that checks the shape as it goes. The reader tracks nesting depth and the
 * kind of the top-level container. At depth one, a named member or an array slot must hold a
 * string, which the reader stores, while everything under an ignored member passes.
 * read_payload_text puts the outer Base64 and UTF-8 checks in front of that reader and decodes the
 * three Base64 fields after it.
 */
#include "crypto/payload.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "crypto/secure_bytes.hpp"
#include "lib/base64.hpp"
#include "lib/utf8.hpp"

namespace zelt::crypto {
namespace {

using json = nlohmann::json;

constexpr std::array<std::string_view, 4> k_fields = {"alg", "salt", "iv", "ct"};

// Streams the JSON once and keeps only the four fields. A DOM parser would keep
// the last of two repeated members silently, so repeats are caught here.
class PayloadReader final : public nlohmann::json_sax<json> {
public:
    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }

    // Only strings directly inside the top-level container matter; a string nested deeper belongs
    // to an ignored member and is passed over. In an array, strings fill alg, salt, iv and ct in
    // order, and a fifth string aborts the parse.
    bool string(string_t& value) override {
        if (m_depth == 0) return false;  // a bare string is no envelope
        if (m_depth == 1) {
            if (m_top == Top::array) {
                if (m_count >= k_fields.size()) return false;
                m_values[m_count] = std::move(value);
                m_seen[m_count] = true;
                ++m_count;
            } else if (m_pending) {
                m_values[*m_pending] = std::move(value);
                m_pending.reset();
            }
        }
        return true;
    }

    bool start_object(std::size_t) override { return open(Top::object); }
    bool start_array(std::size_t) override { return open(Top::array); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    // Marking the field as seen at its key, not at its value, is enough. Once pending is set, the
    // only value the parse lets through is a string, so every seen field has its value stored by
    // the time take runs.
    bool key(string_t& name) override {
        if (m_depth != 1) return true;
        for (std::size_t i = 0; i < k_fields.size(); ++i) {
            if (name == k_fields[i]) {
                if (m_seen[i]) return false;  // repeated member
                m_seen[i] = true;
                m_pending = i;
                return true;
            }
        }
        // An unknown key clears pending, so its value is skipped, whatever its kind or depth.
        m_pending.reset();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    // An array of fewer than four strings, or an object missing a member, leaves a slot unseen and
    // gives none.
    std::optional<EncryptedPayload> take() {
        for (bool seen : m_seen) {
            if (!seen) return std::nullopt;
        }
        return EncryptedPayload{std::move(m_values[0]), std::move(m_values[1]), std::move(m_values[2]),
                                std::move(m_values[3])};
    }

private:
    enum class Top { none, object, array };

    // A number, boolean or null: fine inside an ignored member, wrong anywhere else.
    bool scalar() {
        if (m_depth == 0) return false;
        if (m_depth == 1 && (m_top == Top::array || m_pending)) return false;
        return true;
    }

    // The first container decides whether depth-one values are read as an object's members or as
    // an array's slots.
    bool open(Top kind) {
        if (m_depth == 0) {
            m_top = kind;
        } else if (m_depth == 1 && (m_top == Top::array || m_pending)) {
            return false;  // a container where one of the four strings belongs
        }
        ++m_depth;
        return true;
    }

    bool close() {
        --m_depth;
        return true;
    }

    std::size_t m_depth = 0;
    Top m_top = Top::none;
    std::array<std::string, 4> m_values;
    std::array<bool, 4> m_seen{};
    std::size_t m_count = 0;
    std::optional<std::size_t> m_pending;  // index of the field whose value comes next
};

}  // namespace

Result<std::string> write_payload_text(const EncryptedPayload& payload) {
    std::string compact;
    try {
        nlohmann::ordered_json object;
        object["alg"] = payload.alg;
        object["salt"] = payload.salt;
        object["iv"] = payload.iv;
        object["ct"] = payload.ct;
        // dump throws on a string that is not valid UTF-8, and that exception becomes the error
        // here instead of escaping.
        compact = object.dump();
    } catch (const nlohmann::json::exception& e) {
        return fail(std::string("Serialization failed: ") + e.what());
    }
    return encode_base64(bytes_of(compact));
}

std::optional<EncryptedPayload> read_payload_json(std::string_view json_text) {
    // The JSON library skips a leading byte order mark; the envelope never has one.
    if (json_text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    PayloadReader reader;
    // Strict parsing also refuses anything after the value, so trailing text cannot ride along.
    if (!json::sax_parse(json_text, &reader, json::input_format_t::json, /*strict=*/true)) return std::nullopt;
    return reader.take();
}

Result<DecodedPayload> read_payload_text(std::string_view encoded) {
    auto inner = decode_base64(encoded);
    if (!inner) return fail("Invalid base64 input");
    if (!is_valid_utf8(*inner)) return fail("Invalid UTF-8 in payload");
    const std::string_view text(reinterpret_cast<const char*>(inner->data()), inner->size());
    auto payload = read_payload_json(text);
    if (!payload) return fail("Invalid encrypted payload format");
    auto salt = decode_base64(payload->salt);
    if (!salt) return fail("Invalid salt encoding");
    auto iv = decode_base64(payload->iv);
    if (!iv) return fail("Invalid IV encoding");
    auto ct = decode_base64(payload->ct);
    if (!ct) return fail("Invalid ciphertext encoding");
    return DecodedPayload{std::move(payload->alg), std::move(*salt), std::move(*iv), std::move(*ct)};
}

}  // namespace zelt::crypto
