#pragma once
// Sort keys of document values: byte strings whose plain byte order (memcmp,
// then length, as SQLite compares BLOBs) is the order of compare_values, so
// queries can order and limit in the database through an index.
#include <functional>
#include <string>

#include "local_cloud/protocol/values.hpp"

namespace zelt::local_cloud {

// The key of one normalised value.
std::string order_key(const Json& value);

// A field path as one byte string, unambiguous for any segment text.
std::string field_path_key(const FieldPath& path);

// Every field a query may order by (top-level fields and, through mapValue,
// nested ones), as (field_path_key, order_key) pairs.
void for_each_order_key(const Json& fields,
                        const std::function<void(const std::string& field, const std::string& key)>& visit);

}  // namespace zelt::local_cloud
