// PEM, base64 and DER by our own coder, not by crypt32's CryptStringToBinary
// and CryptDecodeObjectEx: imported, crypt32 would be loaded before the tool's
// first line from wherever the tool was started (it is no KnownDLL), so the
// tool imports only kernel32, advapi32 and msvcrt (tests/app/imports_test);
// bound late from the system folder (late_binding.h) it would be safe, but a
// DLL and its imports for some fifty lines of coding is no gain.

#include "updtool/signing/key_file.h"

#include <windows.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "system/native_file.h"
#include "updtool/console/command_line.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// 1.2.840.10045.3.1.7 (prime256v1) and 1.2.840.10045.2.1 (id-ecPublicKey).
const Bytes kCurveOid = {0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};
// PKCS#8's algorithm: id-ecPublicKey on prime256v1.
const Bytes kPkcs8Algorithm = {0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01, 0x06, 0x08,
                               0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};

// Base64 as openssl writes PEM: lines of 64 characters, each ended by "\n".
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Lines(const Bytes& data)
{
    std::string text, line;
    for (size_t i = 0; i < data.size(); i += 3) {
        const uint32_t n = uint32_t(data[i]) << 16 | (i + 1 < data.size() ? data[i + 1] << 8 : 0) |
                           (i + 2 < data.size() ? data[i + 2] : 0);
        line += kBase64[n >> 18];
        line += kBase64[n >> 12 & 63];
        line += i + 1 < data.size() ? kBase64[n >> 6 & 63] : '=';
        line += i + 2 < data.size() ? kBase64[n & 63] : '=';
        if (line.size() == 64) {
            text += line + "\n";
            line.clear();
        }
    }
    return line.empty() ? text : text + line + "\n";
}

bool FromBase64(const std::string& text, Bytes& data)
{
    uint32_t bits = 0;
    int count = 0, padding = 0;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t')
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const char* at = strchr(kBase64, c);
        if (c == '\0' || !at || padding)
            return false;
        bits = bits << 6 | uint32_t(at - kBase64);
        if (++count == 4) {
            data.push_back(static_cast<unsigned char>(bits >> 16));
            data.push_back(static_cast<unsigned char>(bits >> 8));
            data.push_back(static_cast<unsigned char>(bits));
            count = 0;
        }
    }
    if (count == 1 || padding > 2)
        return false;
    if (count >= 2)
        data.push_back(static_cast<unsigned char>(bits >> (count == 2 ? 4 : 10)));
    if (count == 3)
        data.push_back(static_cast<unsigned char>(bits >> 2));
    return true;
}

Bytes Tagged(unsigned char tag, const Bytes& body)
{
    Bytes out{tag};
    if (body.size() >= 0x80)
        out.push_back(0x81);
    out.push_back(static_cast<unsigned char>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The DER element at data[at], its tag and contents; at moves past it.
// Lengths in short form or in one or two bytes.
bool NextElement(const Bytes& data, size_t& at, unsigned char& tag, Bytes& body)
{
    if (data.size() - at < 2)
        return false;
    tag = data[at];
    size_t length = data[at + 1], header = 2;
    if (length == 0x81 || length == 0x82) {
        header += length & 0x7F;
        if (data.size() - at < header)
            return false;
        length = length == 0x81 ? data[at + 2] : size_t(data[at + 2]) << 8 | data[at + 3];
    } else if (length >= 0x80) {
        return false;
    }
    if (length > data.size() - at - header)
        return false;
    body.assign(data.begin() + at + header, data.begin() + at + header + length);
    at += header + length;
    return true;
}

// The contents of the one SEQUENCE that data is.
bool OneSequence(const Bytes& data, Bytes& body)
{
    size_t at = 0;
    unsigned char tag = 0;
    return NextElement(data, at, tag, body) && tag == 0x30 && at == data.size();
}

// The bytes of a small file named on the command line; what: "the key " ...
std::string ReadSmallFile(const std::wstring& path, size_t limit, const std::string& what,
                          const char* kind)
{
    std::vector<char> read;
    const FileRead result = ReadWholeFile(FilePlace(path), limit, read);
    if (result == FileRead::TooLarge)
        throw ToolError(Shown(path) + " is too large for " + kind);
    if (result != FileRead::Done)
        ThrowSystemError("cannot read " + what + Shown(path), path);
    std::string bytes(read.begin(), read.end());
    // A private key is wiped wherever it was held.
    SecureZeroMemory(read.data(), read.size());
    return bytes;
}

bool Refuse(std::string& why, const char* text)
{
    why = text;
    return false;
}

// ECPrivateKey (SEC1): version 1, the secret, [0] the curve, [1] the point.
bool ReadEcPrivateKey(const Bytes& der, P256PublicKey& publicKey, P256Secret& secret,
                      std::string& why)
{
    Bytes key, body, point;
    unsigned char tag = 0;
    size_t at = 0;
    if (!OneSequence(der, key))
        return Refuse(why, "not an EC private key");
    if (!NextElement(key, at, tag, body) || tag != 0x02 || body != Bytes{1} ||
        !NextElement(key, at, tag, body) || tag != 0x04 || body.empty() || body.size() > 32)
        return Refuse(why, "not an EC private key of version 1");
    secret.fill(0);
    std::copy(body.begin(), body.end(), secret.end() - body.size());
    bool havePoint = false;
    while (at < key.size()) {
        if (!NextElement(key, at, tag, body))
            return Refuse(why, "a damaged EC private key");
        if (tag == 0xA0 && body != kCurveOid)
            return Refuse(why, "a key of another curve than P-256 (prime256v1)");
        size_t in = 0;
        if (tag == 0xA1) {
            if (!NextElement(body, in, tag, point) || tag != 0x03 || point.size() != 66 ||
                point[0] != 0 || point[1] != 4)
                return Refuse(why, "a key whose public point is not an uncompressed P-256 point");
            std::copy(point.begin() + 2, point.end(), publicKey.begin());
            havePoint = true;
        }
    }
    return havePoint ||
           Refuse(why, "a key without its public point (write it with openssl ec -in KEY -out KEY)");
}

// PrivateKeyInfo (PKCS#8): version 0, id-ecPublicKey on prime256v1, the
// ECPrivateKey in an OCTET STRING.
bool ReadPkcs8(const Bytes& der, P256PublicKey& publicKey, P256Secret& secret, std::string& why)
{
    Bytes info, body;
    unsigned char tag = 0;
    size_t at = 0;
    why = "not a P-256 private key";
    return OneSequence(der, info) && NextElement(info, at, tag, body) && tag == 0x02 &&
           body == Bytes{0} && NextElement(info, at, tag, body) && tag == 0x30 &&
           body == kPkcs8Algorithm && NextElement(info, at, tag, body) && tag == 0x04 &&
           ReadEcPrivateKey(body, publicKey, secret, why);
}

}  // namespace

std::string PrivateKeyPem(const P256PublicKey& publicKey, const P256Secret& secret)
{
    Bytes point{0x00, 0x04};
    point.insert(point.end(), publicKey.begin(), publicKey.end());
    Bytes body{0x02, 0x01, 0x01};
    const Bytes parts[] = {Tagged(0x04, Bytes(secret.begin(), secret.end())), Tagged(0xA0, kCurveOid),
                           Tagged(0xA1, Tagged(0x03, point))};
    for (const Bytes& part : parts)
        body.insert(body.end(), part.begin(), part.end());
    return "-----BEGIN EC PRIVATE KEY-----\n" + Base64Lines(Tagged(0x30, body)) +
           "-----END EC PRIVATE KEY-----\n";
}

bool ReadPrivateKeyPem(const std::string& text, P256PublicKey& publicKey, P256Secret& secret,
                       std::string& why)
{
    for (const char* label : {"EC PRIVATE KEY", "PRIVATE KEY"}) {
        const std::string begin = std::string("-----BEGIN ") + label + "-----";
        const std::string end = std::string("-----END ") + label + "-----";
        const size_t from = text.find(begin);
        if (from == std::string::npos)
            continue;
        const size_t to = text.find(end, from);
        Bytes der;
        if (to == std::string::npos ||
            !FromBase64(text.substr(from + begin.size(), to - from - begin.size()), der))
            return Refuse(why, "a damaged PEM block");
        return label[0] == 'E' ? ReadEcPrivateKey(der, publicKey, secret, why)
                               : ReadPkcs8(der, publicKey, secret, why);
    }
    return Refuse(why, "no \"-----BEGIN EC PRIVATE KEY-----\" block");
}

void ReadKeyFile(const std::wstring& path, P256PublicKey& publicKey, P256Secret& secret)
{
    std::string text = ReadSmallFile(path, 65536, "the key ", "a key file");
    std::string why;
    const bool read = ReadPrivateKeyPem(text, publicKey, secret, why);
    SecureZeroMemory(&text[0], text.size());
    if (!read)
        throw ToolError(Shown(path) + ": " + why);
    // A key file whose point is not its secret's would sign what no one
    // can check.
    const Sha256::Digest probe = Sha256::Of("", 0);
    if (!VerifyP256(publicKey, probe, SignP256(publicKey, secret, probe)))
        throw ToolError(Shown(path) + ": its public point does not belong to its private key");
}

std::string RegFileKeys(const std::wstring& path)
{
    std::string text = ReadSmallFile(path, 1u << 20, "the keys file ", "a .reg file");
    if (text.size() >= 2 && text[0] == '\xff' && text[1] == '\xfe') {
        // Saved by regedit: UTF-16, of which the value needs only ASCII.
        std::string ascii;
        for (size_t i = 2; i + 1 < text.size(); i += 2)
            ascii += text[i + 1] == 0 && text[i] > 0 ? text[i] : '?';
        text = ascii;
    }
    const std::string name = "\"UpdateKeys\"=\"";
    const size_t at = text.find(name);
    const size_t end = at == std::string::npos ? at : text.find('"', at + name.size());
    return end == std::string::npos ? std::string()
                                    : text.substr(at + name.size(), end - at - name.size());
}
