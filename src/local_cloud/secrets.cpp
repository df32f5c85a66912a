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

// A secret of `size` bytes kept in its own file: made once with `make` (mode
// 0600, never replaced), read back afterwards and checked with `valid`.
template <class Make, class Valid>
Result<std::string> load_or_create_secret(const std::string& path, std::size_t size, const char* what, Make make,
                                          Valid valid) {
    UniqueFd created(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (created.valid()) {
        const std::string secret = make();
        const bool written =
            write_all(created.get(), std::span(reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size()))
                .ok() &&
            ::fsync(created.get()) == 0 && created.close();
        if (!written) {
            ::unlink(path.c_str());
            return fail(std::string("cannot write the ") + what + " file " + path);
        }
        return secret;
    }
    if (errno != EEXIST)
        return fail(std::string("cannot create the ") + what + " file " + path + ": " + os_error_text(errno));

    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return fail(std::string("cannot open the ") + what + " file " + path + ": " + os_error_text(errno));
    std::string secret(size + 1, '\0');
    const ssize_t got = ::read(fd.get(), secret.data(), secret.size());
    if (got != static_cast<ssize_t>(size)) return fail(std::string("the ") + what + " file " + path + " is damaged");
    secret.resize(size);
    if (!valid(secret)) return fail(std::string("the ") + what + " file " + path + " is damaged");
    return secret;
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
