#include "updtool/commands/key_file.h"

#include <cstring>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// 1.2.840.10045.3.1.7 (prime256v1) and 1.2.840.10045.2.1 (id-ecPublicKey).
const Bytes kCurveOid = {0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};
const Bytes kEcKeyOid = {0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01};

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

// A DER reader over one level: each Next gives a tag and its contents.
class DerReader {
public:
    DerReader(const unsigned char* data, size_t size) : data_(data), size_(size), at_(0) {}
    virtual ~DerReader() {}

    bool Next(unsigned char& tag, const unsigned char*& body, size_t& length)
    {
        if (size_ - at_ < 2)
            return false;
        tag = data_[at_];
        size_t header = 2;
        length = data_[at_ + 1];
        if (length == 0x81 || length == 0x82) {
            const size_t bytes = length & 0x7F;
            if (size_ - at_ < 2 + bytes)
                return false;
            length = bytes == 1 ? data_[at_ + 2] : size_t(data_[at_ + 2]) << 8 | data_[at_ + 3];
            header += bytes;
        } else if (length >= 0x80) {
            return false;
        }
        if (length > size_ - at_ - header)
            return false;
        body = data_ + at_ + header;
        at_ += header + length;
        return true;
    }
    bool AtEnd() const { return at_ == size_; }

private:
    const unsigned char* data_;
    size_t size_, at_;
};

// ECPrivateKey (SEC1): version 1, the secret, [0] the curve, [1] the point.
bool ReadEcPrivateKey(const unsigned char* data, size_t size, P256PublicKey& publicKey,
                      P256Secret& secret, std::string& why)
{
    DerReader outer(data, size);
    unsigned char tag;
    const unsigned char* body;
    size_t length;
    if (!outer.Next(tag, body, length) || tag != 0x30 || !outer.AtEnd()) {
        why = "not an EC private key";
        return false;
    }
    DerReader key(body, length);
    if (!key.Next(tag, body, length) || tag != 0x02 || length != 1 || body[0] != 1 ||
        !key.Next(tag, body, length) || tag != 0x04 || length == 0 || length > 32) {
        why = "not an EC private key of version 1";
        return false;
    }
    secret.fill(0);
    memcpy(secret.data() + 32 - length, body, length);
    bool havePoint = false;
    while (!key.AtEnd()) {
        if (!key.Next(tag, body, length)) {
            why = "a damaged EC private key";
            return false;
        }
        if (tag == 0xA0 && Bytes(body, body + length) != kCurveOid) {
            why = "a key of another curve than P-256 (prime256v1)";
            return false;
        }
        if (tag == 0xA1) {
            DerReader point(body, length);
            if (!point.Next(tag, body, length) || tag != 0x03 || length != 66 || body[0] != 0 ||
                body[1] != 4) {
                why = "a key whose public point is not an uncompressed P-256 point";
                return false;
            }
            memcpy(publicKey.data(), body + 2, 64);
            havePoint = true;
        }
    }
    if (!havePoint)
        why = "a key without its public point (write it with openssl ec -in KEY -out KEY)";
    return havePoint;
}

// PrivateKeyInfo (PKCS#8): version 0, id-ecPublicKey on prime256v1, the
// ECPrivateKey in an OCTET STRING.
bool ReadPkcs8(const unsigned char* data, size_t size, P256PublicKey& publicKey, P256Secret& secret,
               std::string& why)
{
    DerReader outer(data, size);
    unsigned char tag;
    const unsigned char* body;
    size_t length;
    why = "not a P-256 private key";
    if (!outer.Next(tag, body, length) || tag != 0x30 || !outer.AtEnd())
        return false;
    DerReader info(body, length);
    if (!info.Next(tag, body, length) || tag != 0x02 || length != 1 || body[0] != 0 ||
        !info.Next(tag, body, length) || tag != 0x30 ||
        Bytes(body, body + length) != [] {
            Bytes both = kEcKeyOid;
            both.insert(both.end(), kCurveOid.begin(), kCurveOid.end());
            return both;
        }() ||
        !info.Next(tag, body, length) || tag != 0x04)
        return false;
    return ReadEcPrivateKey(body, length, publicKey, secret, why);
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
            !FromBase64(text.substr(from + begin.size(), to - from - begin.size()), der)) {
            why = "a damaged PEM block";
            return false;
        }
        return label[0] == 'E' ? ReadEcPrivateKey(der.data(), der.size(), publicKey, secret, why)
                               : ReadPkcs8(der.data(), der.size(), publicKey, secret, why);
    }
    why = "no \"-----BEGIN EC PRIVATE KEY-----\" block";
    return false;
}
