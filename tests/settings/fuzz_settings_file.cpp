// A settings file is outside bytes: any content loads without crashing, and
// the loaded settings are always complete.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "settings/settings.hpp"

namespace {

class FileOnly final : public zelt::Environment {
public:
    explicit FileOnly(std::string path) : m_path(std::move(path)) {}
    std::optional<std::string> get(const std::string& name) const override {
        if (name == "ZELT_SETTINGS") return m_path;
        return std::nullopt;
    }
    void set_if_unset(const std::string&, const std::string&) override {}

private:
    std::string m_path;
};

int settings_fd() {
    static const int fd = ::memfd_create("zelt-fuzz-settings", MFD_CLOEXEC);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = settings_fd();
    if (fd < 0 || ::ftruncate(fd, 0) != 0) std::abort();
    if (size != 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    const FileOnly env("/proc/self/fd/" + std::to_string(fd));
    const auto report = zelt::settings::load(env);
    if (!report.settings.interface_part.is_object()) std::abort();
    (void)zelt::settings::masked_dump(report.settings).dump();
    return 0;
}
