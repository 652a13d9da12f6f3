/*
 * Checks a password against the stored bytes of an AES encrypted ZIP member without decrypting
 * them. The functions build on each other: sha1 is the base of hmacSha1, pbkdf2HmacSha1 repeats
 * hmacSha1 to stretch the password, and winZipAesAuthenticates uses the derived bytes first for
 * the short password check and then for the authentication code. They share no state, and each
 * result depends on the arguments alone.
 */
#include "common/ZipAes.h"

#include <algorithm>
#include <array>

namespace {

// n must be from 1 to 31, since a shift by 32 is undefined; the calls here use 1, 5 and 30.
std::uint32_t rotl(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

} // namespace

std::vector<std::uint8_t> sha1(const std::uint8_t* data, std::size_t size)
{
    std::array<std::uint32_t, 5> h{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    // The message, a 1 bit, zeros to 56 bytes modulo 64, and its length in bits big-endian.
    std::vector<std::uint8_t> message(data, data + size);
    message.push_back(0x80);
    // 3 bytes are padded to 56 and end as one block of 64. 56 bytes become 57 with the marker, so
    // the zeros run on to 120 and the result is two blocks.
    while (message.size() % 64 != 56)
        message.push_back(0);
    const std::uint64_t bits = static_cast<std::uint64_t>(size) * 8;
    for (int i = 7; i >= 0; --i)
        message.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    // Shared by all blocks, but each block rewrites all 80 words before reading them, so nothing
    // carries over.
    std::array<std::uint32_t, 80> w{};
    for (std::size_t block = 0; block < message.size(); block += 64) {
        // The bytes are joined by shifts, most significant first, so the result does not depend on
        // the byte order of the machine.
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<std::uint32_t>(message[block + 4 * i]) << 24 |
                   static_cast<std::uint32_t>(message[block + 4 * i + 1]) << 16 |
                   static_cast<std::uint32_t>(message[block + 4 * i + 2]) << 8 | message[block + 4 * i + 3];
        for (int i = 16; i < 80; ++i)
            w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        // Four groups of 20 steps, each with its own mixing function and constant. The sums wrap
        // modulo 2^32, as unsigned arithmetic does and SHA-1 requires.
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999u;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1u;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDCu;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6u;
            }
            const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = t;
        }
        // Added to the state rather than replacing it, which chains each block to those before it.
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::vector<std::uint8_t> digest;
    for (const std::uint32_t v : h)
        for (int i = 3; i >= 0; --i)
            digest.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return digest;
}

std::vector<std::uint8_t> hmacSha1(const std::vector<std::uint8_t>& key, const std::uint8_t* data, std::size_t size)
{
    // A key over 64 bytes is replaced by its 20-byte hash, and a shorter one is filled with zeros,
    // so k has exactly one SHA-1 block.
    std::vector<std::uint8_t> k = key.size() > 64 ? sha1(key.data(), key.size()) : key;
    k.resize(64, 0);
    std::vector<std::uint8_t> inner(64), outer(64);
    for (int i = 0; i < 64; ++i) {
        inner[i] = k[i] ^ 0x36;
        outer[i] = k[i] ^ 0x5C;
    }
    inner.insert(inner.end(), data, data + size);
    const std::vector<std::uint8_t> innerHash = sha1(inner.data(), inner.size());
    // The outer hash covers the outer pad and the inner digest, 64 + 20 = 84 bytes, not the data
    // itself.
    outer.insert(outer.end(), innerHash.begin(), innerHash.end());
    return sha1(outer.data(), outer.size());
}

std::vector<std::uint8_t> pbkdf2HmacSha1(const std::string& password, const std::vector<std::uint8_t>& salt,
                                         int rounds, std::size_t length)
{
    const std::vector<std::uint8_t> key(password.begin(), password.end());
    std::vector<std::uint8_t> out;
    // Each pass adds 20 bytes and the last block is cut to fit: a length of 66 takes four passes,
    // 80 bytes, of which 66 stay. The block number starts at 1 and follows the salt as four
    // big-endian bytes.
    for (std::uint32_t block = 1; out.size() < length; ++block) {
        std::vector<std::uint8_t> u = salt;
        for (int i = 3; i >= 0; --i)
            u.push_back(static_cast<std::uint8_t>(block >> (8 * i)));
        u = hmacSha1(key, u.data(), u.size());
        std::vector<std::uint8_t> t = u;
        // Starts at 1 because the first round is done above; t gathers the XOR of every round's
        // output.
        for (int r = 1; r < rounds; ++r) {
            u = hmacSha1(key, u.data(), u.size());
            for (std::size_t i = 0; i < t.size(); ++i)
                t[i] ^= u[i];
        }
        out.insert(out.end(), t.begin(), t.end());
    }
    out.resize(length);
    return out;
}

bool winZipAesAuthenticates(const std::vector<std::uint8_t>& storedData, const std::string& password, int keyBits)
{
    if (keyBits != 128 && keyBits != 192 && keyBits != 256)
        return false;
    const std::size_t keyBytes = static_cast<std::size_t>(keyBits) / 8;
    // The salt is half as long as the key: 16 bytes for 256 bits, 8 for 128.
    const std::size_t saltBytes = keyBytes / 2;
    constexpr std::size_t kCheckBytes = 2, kCodeBytes = 10;
    // Keeps the subtraction for the encrypted length below from wrapping. With 256 bits at least
    // 16 + 2 + 10 = 28 bytes are needed, and exactly 28 means no encrypted bytes.
    if (storedData.size() < saltBytes + kCheckBytes + kCodeBytes)
        return false;
    const std::vector<std::uint8_t> salt(storedData.begin(), storedData.begin() + static_cast<std::ptrdiff_t>(saltBytes));
    // Encryption key, authentication key and the password check, one after the other.
    const std::vector<std::uint8_t> keys = pbkdf2HmacSha1(password, salt, 1000, 2 * keyBytes + kCheckBytes);
    // Turns down most wrong passwords before the data is hashed. Two bytes can match by chance, so
    // a match here does not settle it.
    if (!std::equal(keys.begin() + static_cast<std::ptrdiff_t>(2 * keyBytes), keys.end(),
                    storedData.begin() + static_cast<std::ptrdiff_t>(saltBytes)))
        return false;
    const std::vector<std::uint8_t> authKey(keys.begin() + static_cast<std::ptrdiff_t>(keyBytes),
                                            keys.begin() + static_cast<std::ptrdiff_t>(2 * keyBytes));
    const std::size_t encrypted = storedData.size() - saltBytes - kCheckBytes - kCodeBytes;
    const std::vector<std::uint8_t> code =
        hmacSha1(authKey, storedData.data() + saltBytes + kCheckBytes, encrypted);
    // The member stores only the first 10 of the 20 bytes of the HMAC, so only those are compared.
    return std::equal(code.begin(), code.begin() + kCodeBytes, storedData.end() - kCodeBytes);
}
