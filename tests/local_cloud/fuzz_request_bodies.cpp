// Feeds outside bytes to every reader of request targets, bodies, names and tokens. The first
// byte picks the reader; readers may refuse, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "local_cloud/accounts/id_token.hpp"
#include "local_cloud/protocol/values.hpp"
#include "local_cloud/protocol/wire.hpp"

using namespace zelt::local_cloud;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 9) {
            case 0: (void)read_commit(read_json_object(input), "p"); break;
            case 1: (void)read_batch_get(read_json_object(input), "p"); break;
            case 2: (void)read_run_query(read_json_object(input)); break;
            case 3: (void)read_form(input); break;
            case 4: (void)parse_field_path(input); break;
            case 5: (void)verify_id_token(input, "p", "key", 0); break;
            case 6: {
                const Json fields = normalize_fields(read_json_object(input));
                for (const auto& [k, v] : fields.items()) (void)compare_values(v, v);
                (void)read_document_name(input, "p");
                break;
            }
            case 7: check_document_path(input); break;  // the bytes of a request's address
            default: (void)read_request_target(input);
        }
    } catch (const InvalidInput&) {
    } catch (const Unsupported&) {
    }
    return 0;
}
