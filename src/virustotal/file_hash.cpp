/*
 * Reads regular files for the scanner. One pass feeds the file through an 8192-byte buffer into an
 * OpenSSL SHA-256 context and counts the bytes; the other collects the whole content for an
 * upload. Both open through open_regular and read through read_all, so they fail with the same
 * error texts.
 */
#include "virustotal/file_hash.hpp"

#include "lib/os_error.hpp"
#include "lib/regular_file.hpp"

#include <cerrno>
#include <memory>
#include <variant>

#include <openssl/evp.h>

namespace zelt::virustotal {
namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Example: code 2 reads as the system's text for it followed by " (os error 2)".
std::string os_error(int code) { return os_error_text(code) + " (os error " + std::to_string(code) + ")"; }

// A file the system cannot open reads as its error does elsewhere here, with
// its code.
Result<RegularFile> open_regular(const std::string& path) {
    auto opened = open_regular_file(path);
    if (const auto* failure = std::get_if<OpenFailure>(&opened))
        return fail(failure->code != 0 ? os_error(failure->code) : failure->text());
    return std::get<RegularFile>(std::move(opened));
}

// The bytes read, or the failed read's error as it reads elsewhere here.
template <class Consume>
Result<std::uint64_t> read_all(int fd, char* buffer, std::size_t capacity, Consume consume) {
    std::uint64_t total = 0;
    const int failed = read_to_end(fd, buffer, capacity, [&](const char* data, std::size_t n) {
        total += n;
        return consume(data, n);
    });
    // read_to_end reports -1 for a failed allocation and a nonzero code for a failed read; 0 means
    // the file was read to its end.
    if (failed == -1) return fail("out of memory");
    if (failed != 0) return fail(os_error(failed));
    return total;
}

}  // namespace

Result<FileDigest> hash_file_sha256(const std::string& path) {
    ZELT_TRY(opened, open_regular(path));
    const UniqueFd& fd = opened->fd;

    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> ctx(EVP_MD_CTX_new());
    // A failure to create the context and a failure to start it give the same text.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return fail("SHA-256 is not available");

    char buffer[8192];
    auto total = read_all(fd.get(), buffer, sizeof buffer,
                          [&](const char* data, std::size_t n) { return EVP_DigestUpdate(ctx.get(), data, n) == 1; });
    if (!total) return std::move(total).take_error();

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return fail("SHA-256 is not available");
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    // Each byte becomes two lower-case digits, high half first: 0xA5 becomes "a5", so SHA-256's 32
    // bytes give 64 characters.
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0F];
    }
    return FileDigest{std::move(text), *total};
}

Result<std::string> read_whole_file(const std::string& path) {
    ZELT_TRY(opened, open_regular(path));
    const UniqueFd& fd = opened->fd;

    std::string content;
    // The size from the open only reserves memory; the loop still reads to the end, so a file that
    // grew since the open is read whole.
    if (opened->info.st_size > 0) content.reserve(static_cast<std::size_t>(opened->info.st_size));
    char buffer[65536];
    auto total = read_all(fd.get(), buffer, sizeof buffer, [&](const char* data, std::size_t n) {
        content.append(data, n);
        return true;
    });
    if (!total) return std::move(total).take_error();
    return content;
}

}  // namespace zelt::virustotal
