#pragma once
// Known answers of the primitives, so a broken library fails loudly instead of
// producing payloads no one can read.
#include "lib/result.hpp"

namespace zelt::crypto {

// Runs every check now.
Status run_self_check();

// The outcome of the first run; later calls reuse it.
const Status& self_check_once();

}  // namespace zelt::crypto
