// Players without accounts: a player is an Ed25519 public key (libsodium),
// and every upload is signed with its secret key. docs/board.md gives the
// signed message byte by byte so that any client can make one.
//
// The message binds the call and the body: the method, the request target
// exactly as sent (path and query), and the SHA-256 of the body's bytes. A
// signature therefore cannot be reused for another body or another call; a
// retry of the same request with the same bytes is the same upload, and the
// board answers it with the same id.
#pragma once

#include <string>

namespace board {

// Makes libsodium ready; false when it cannot be (the board then cannot start).
bool startsodium();

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256hex(const std::string& bytes);
// Lower-case hexadecimal of bytes, and back; false when `hex` is not an even
// count of hexadecimal digits.
std::string tohex(const std::string& bytes);
bool fromhex(const std::string& hex, std::string& bytes);

// The message a request's signature is made over:
//   "evneb-board-signature 1\n" METHOD "\n" TARGET "\n" SHA256(BODY) "\n"
std::string signedmessage(const std::string& method, const std::string& target, const std::string& body);

// Whether `signaturehex` (128 hex digits) is the key's (64 hex digits)
// signature of the message.
bool goodsignature(const std::string& keyhex, const std::string& signaturehex, const std::string& message);

// A key's short fingerprint, shown after a player's name: the first 8 hex
// digits of the SHA-256 of the key's 32 bytes.
std::string fingerprint(const std::string& keyhex);

// A key pair: the public key in hex and the secret key's 64 bytes in hex.
struct keypair {
    std::string publichex, secrethex;
};
keypair makekeypair();
// The key's signature of the message, 128 hex digits ("" for a bad secret key).
std::string sign(const std::string& secrethex, const std::string& message);
// The public key of a secret key, in hex ("" for a bad one).
std::string publicof(const std::string& secrethex);

}  // namespace board
