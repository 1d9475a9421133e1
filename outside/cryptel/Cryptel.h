#pragma once
// Cryptel: digests, RSA key pairs and session ciphers of the trading link,
// built on OpenSSL 3. The client and the test trading gateway share the
// numbers and formats below.
//
// Session cipher algorithms (TSession::SelectAlgo):
//   0  AES-128-CBC          3  AES-256-CBC (the local password cipher)
//   1  AES-192-CBC          4  Camellia-128-CBC
//   2  AES-256-CBC          5  Camellia-256-CBC
// Any other number is refused. The cipher key is the first key-size bytes of
// SHA-256 over the key bytes given to SelectAlgo (any length from 1 byte).
// Each enciphered message is: a fresh random 16-byte IV, then the CBC
// ciphertext of the message with PKCS#7 padding. So it grows by 17 to 32
// bytes (TSession::kMaxGrowth); a plain text of n bytes enciphers to
// 16 + (n / 16 + 1) * 16 bytes.
//
// Digest algorithms (THash::SelectAlgo), all HMAC keyed by THash::SetKey
// (the link sets the session key bytes; unkeyed means the empty key):
//   0  HMAC-SHA-256      (32 bytes)   3  HMAC-SHA-512/224 (28 bytes)
//   1  HMAC-SHA-224      (28 bytes)   4  HMAC-SHA3-256    (32 bytes)
//   2  HMAC-SHA-512/256  (32 bytes)
// Any other number is refused. No digest is longer than THash::kMaxDigest.
//
// RSA key records (RsaKeyRecords.h) have the classic 260/708-byte layout:
// a 32-bit little-endian bit count, then big-endian numbers right-aligned in
// fixed fields. TRsa::RSAPublicBuf enciphers with RSA-OAEP (SHA-1, MGF1
// SHA-1) in blocks of (modulus bytes - 42) plain bytes, each giving one
// modulus-sized block; TRsa::RSAPrivateBuf reverses it.

#include "outside/cryptel/Hash.h"
#include "outside/cryptel/Rsa.h"
#include "outside/cryptel/RsaKeyRecords.h"
#include "outside/cryptel/Session.h"
