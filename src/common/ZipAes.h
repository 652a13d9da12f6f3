#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The authentication code of a ZIP AES encrypted ZIP member: the stored data of the member is
// a salt, a two-byte password check, the encrypted bytes and a ten-byte HMAC-SHA1 of the
// encrypted bytes under a key derived from the password (PBKDF2-HMAC-SHA1, 1000 rounds). Members
// of the AE-2 form store a CRC of 0 and rely on this code alone.

// True when the member's stored data (as it follows its local header) carries the authentication
// code of its encrypted bytes under the password; keyBits is 128, 192 or 256.
bool winZipAesAuthenticates(const std::vector<std::uint8_t>& storedData, const std::string& password, int keyBits);

// SHA-1 of bytes (20 bytes), HMAC-SHA1 and PBKDF2-HMAC-SHA1 as the AES members use them.
std::vector<std::uint8_t> sha1(const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> hmacSha1(const std::vector<std::uint8_t>& key, const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> pbkdf2HmacSha1(const std::string& password, const std::vector<std::uint8_t>& salt,
                                         int rounds, std::size_t length);
