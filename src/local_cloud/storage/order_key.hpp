#pragma once
// Sort keys of document values: byte strings whose plain byte order (memcmp,
// then length, as SQLite compares BLOBs) is the order of compare_values, so
// queries can order and limit in the database through an index.
#include <cstddef>
#include <functional>
#include <string>

#include "local_cloud/protocol/values.hpp"

namespace zelt::local_cloud {

// The key of one normalised value.
std::string order_key(const Json& value);

// A field path as one byte string, unambiguous for any segment text.
std::string field_path_key(const FieldPath& path);

// The longest field path (its names' bytes joined by dots) a query may name.
inline constexpr std::size_t k_max_field_path_bytes = 1500;

// Every field a query may order by (top-level fields and, through mapValue,
// nested ones), as (field_path_key, key) pairs. The key is the value's
// order_key cut to 1,500 bytes, or for a map below the top level its kind
// alone: values alike that far, and nested maps, tie and go by name.
void for_each_order_key(const Json& fields,
                        const std::function<void(const std::string& field, const std::string& key)>& visit);

}  // namespace zelt::local_cloud
