#pragma once
// A publisher's key files. The private key: PEM, as openssl writes it for
// "openssl ecparam -name prime256v1 -genkey -noout" (SEC1,
// "-----BEGIN EC PRIVATE KEY-----"). Reading also takes the PKCS#8 form
// ("-----BEGIN PRIVATE KEY-----", openssl genpkey) and skips other blocks
// (the EC PARAMETERS one of ecparam without -noout). The public keys: the
// .reg text keygen prints, which gives the product its "UpdateKeys".

#include <string>
#include "system/p256_key.h"

// The SEC1 PEM text of the pair: version 1, the secret, the prime256v1
// curve, the public point.
std::string PrivateKeyPem(const P256PublicKey& publicKey, const P256Secret& secret);

// The pair of a PEM text. False, with why (UTF-8, one line), for anything
// but a P-256 private key that carries its public point.
bool ReadPrivateKeyPem(const std::string& text, P256PublicKey& publicKey, P256Secret& secret,
                       std::string& why);

// The pair of the key file at path, its public point checked against its
// secret. Raises ToolError when the file cannot be read or holds no such pair.
void ReadKeyFile(const std::wstring& path, P256PublicKey& publicKey, P256Secret& secret);

// The value of "UpdateKeys" in the .reg file at path (ANSI, or UTF-16 as
// regedit saves it); "" when it has none. Raises ToolError when it cannot be
// read or is over 1 MiB.
std::string RegFileKeys(const std::wstring& path);
