// Any bytes as a picture file of each decoded kind, through our glue around
// the image libraries (error jumps, size limits, row-by-row decoding).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "image_privacy/decoding/picture_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace ip = zelt::image_privacy;
    if (size < 1) return 0;
    static const char* const k_kinds[] = {"png", "jpg", "gif", "webp", "tif", "bmp"};
    const char* kind = k_kinds[data[0] % 6];
    int fd = memfd_create("picture", MFD_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t done = 0;
    while (done < size - 1) {
        ssize_t n = write(fd, data + 1 + done, size - 1 - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    (void)ip::decode_picture(fd, kind);
    close(fd);
    return 0;
}
