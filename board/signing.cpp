#include "board/signing.h"

#include <sodium.h>

namespace board {

bool startsodium() { return sodium_init() >= 0; }

std::string tohex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

bool fromhex(const std::string& hex, std::string& bytes)
{
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2) return false;
    bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

std::string sha256hex(const std::string& bytes)
{
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return tohex(std::string(reinterpret_cast<const char*>(hash), sizeof hash));
}

std::string signedmessage(const std::string& method, const std::string& target, const std::string& body)
{
    return "evneb-board-signature 1\n" + method + "\n" + target + "\n" + sha256hex(body) + "\n";
}

bool goodsignature(const std::string& keyhex, const std::string& signaturehex, const std::string& message)
{
    std::string key, signature;
    if (keyhex.size() != crypto_sign_PUBLICKEYBYTES * 2 || !fromhex(keyhex, key)) return false;
    if (signaturehex.size() != crypto_sign_BYTES * 2 || !fromhex(signaturehex, signature)) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                       reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

std::string fingerprint(const std::string& keyhex)
{
    std::string key;
    if (!fromhex(keyhex, key)) return "";
    return sha256hex(key).substr(0, 8);
}

keypair makekeypair()
{
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    keypair pair{tohex(std::string(reinterpret_cast<char*>(pk), sizeof pk)),
                 tohex(std::string(reinterpret_cast<char*>(sk), sizeof sk))};
    sodium_memzero(sk, sizeof sk);
    return pair;
}

std::string sign(const std::string& secrethex, const std::string& message)
{
    std::string secret;
    if (secrethex.size() != crypto_sign_SECRETKEYBYTES * 2 || !fromhex(secrethex, secret)) return "";
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char*>(secret.data()));
    sodium_memzero(&secret[0], secret.size());
    return tohex(std::string(reinterpret_cast<char*>(signature), sizeof signature));
}

std::string publicof(const std::string& secrethex)
{
    std::string secret;
    if (secrethex.size() != crypto_sign_SECRETKEYBYTES * 2 || !fromhex(secrethex, secret)) return "";
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_ed25519_sk_to_pk(pk, reinterpret_cast<const unsigned char*>(secret.data()));
    sodium_memzero(&secret[0], secret.size());
    return tohex(std::string(reinterpret_cast<char*>(pk), sizeof pk));
}

}  // namespace board
