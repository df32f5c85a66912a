#pragma once
// The display texts of EXIF fields, in this system's own format: a generic
// rendering of any value, and the rules of the fields the report shows.
#include <string>

#include "image_privacy/exif/exif_block.hpp"

namespace zelt::image_privacy {

// Components joined with ", ": quoted escaped texts, decimal integers, n/d
// rationals, shortest floats, 0x-hex for undefined bytes.
std::string generic_text(const ExifField& field);

// The text for a field, by its tag and directory; fields without a rule of
// their own take the generic text.
std::string display_text(const ExifField& field);

}  // namespace zelt::image_privacy
