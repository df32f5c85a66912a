#include "local_cloud/secrets.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "lib/file_write.hpp"
#include "lib/os_error.hpp"
#include "lib/unique_fd.hpp"

namespace zelt::local_cloud {

std::string random_bytes(std::size_t count) {
    std::string out(count, '\0');
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
        std::fputs("local_cloud: the system random generator failed\n", stderr);
        std::abort();
    }
    return out;
}

std::string random_alnum(std::size_t length) {
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    out.reserve(length);
    while (out.size() < length) {
        for (const char c : random_bytes(length)) {
            const auto v = static_cast<unsigned char>(c);
            if (v >= 248) continue;  // 248 = 4 * 62: keeps every character equally likely
            out.push_back(alphabet[v % alphabet.size()]);
            if (out.size() == length) break;
        }
    }
    return out;
}

std::string sha256(std::string_view bytes) {
    std::string out(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
           reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

std::string hmac_sha256(std::string_view key, std::string_view message) {
    std::string out(EVP_MAX_MD_SIZE, '\0');
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), reinterpret_cast<unsigned char*>(out.data()), &len);
    out.resize(len);
    return out;
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {

// Reads at most limit bytes; -1 when a read fails.
ssize_t read_some(int fd, std::string& into, std::size_t limit) {
    into.assign(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, into.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    into.resize(got);
    return static_cast<ssize_t>(got);
}

// A secret of `size` bytes kept in its own file: made once with `make` (mode
// 0600, whole or not at all, never replaced), read back afterwards and checked
// with `valid`. A start cut short leaves no file or a whole one; an empty file
// (as a cut-short start of earlier versions left) was never used and is made again.
template <class Make, class Valid>
Result<std::string> load_or_create_secret(const std::string& path, std::size_t size, const char* what, Make make,
                                          Valid valid) {
    const std::string file = std::string(what) + " file " + path;
    // Again when another start made it first or the file was an empty one.
    bool name_taken = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        // Taken, yet nothing to open there: a link to nothing.
        if (!fd.valid() && errno == ENOENT && !name_taken) {
            const std::string secret = make();
            auto made = create_file_once(
                path, std::span(reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size()), 0600);
            if (!made) return fail("cannot write the " + file + ": " + made.error());
            if (*made) return secret;
            name_taken = true;
            continue;  // another start made it first: theirs is the one
        }
        if (!fd.valid()) return fail("cannot open the " + file + ": " + os_error_text(errno));
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return fail("cannot open the " + file + ": " + os_error_text(errno));
        if (!S_ISREG(st.st_mode)) return fail("the " + file + " is damaged");
        std::string secret;
        const ssize_t got = read_some(fd.get(), secret, size + 1);
        if (got < 0) return fail("cannot read the " + file + ": " + os_error_text(errno));
        if (got == 0) {
            // Only the empty file that was read goes, not one made meanwhile.
            struct stat now {};
            if (::stat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
                ::unlink(path.c_str()) != 0 && errno != ENOENT)
                return fail("cannot replace the empty " + file + ": " + os_error_text(errno));
            continue;
        }
        if (got != static_cast<ssize_t>(size) || !valid(secret)) return fail("the " + file + " is damaged");
        return secret;
    }
    return fail("the " + file + " keeps changing");
}

constexpr std::string_view k_api_key_prefix = "zelt";
constexpr std::size_t k_api_key_size = 39;

}  // namespace

Result<std::string> load_or_create_key(const std::string& path) {
    constexpr std::size_t key_size = 32;
    return load_or_create_secret(
        path, key_size, "signing key", [] { return random_bytes(key_size); }, [](const std::string&) { return true; });
}

bool plausible_api_key(std::string_view key) {
    return key.size() == k_api_key_size && key.substr(0, k_api_key_prefix.size()) == k_api_key_prefix &&
           std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

Result<std::string> load_or_create_api_key(const std::string& path) {
    return load_or_create_secret(
        path, k_api_key_size, "API key",
        [] { return std::string(k_api_key_prefix) + random_alnum(k_api_key_size - k_api_key_prefix.size()); },
        [](const std::string& key) { return plausible_api_key(key); });
}

}  // namespace zelt::local_cloud
