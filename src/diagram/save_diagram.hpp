#pragma once
#include <string>

#include "lib/application_handle.hpp"
#include "lib/result.hpp"

namespace zelt::diagram {

struct SaveDiagramArgs {
    ApplicationHandle app;
    std::string file_name;
    std::string content_base64;
};

// Asks the user where to save the decoded SVG and writes it there. True when
// written, false when the user cancelled. Blocks the calling runtime worker
// while the dialog is open.
Result<bool> save_diagram(const SaveDiagramArgs& args);

}  // namespace zelt::diagram
