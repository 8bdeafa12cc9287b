// keygen and sign run as a publisher runs them; what they write is read
// back with the updater's own readers and checked with the system's ECDSA.

#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <string>
#include <vector>
#include "system/p256_key.h"
#include "tests/support/scratch_dir.h"
#include "tests/updtool/tool_runner.h"
#include "trust/update_manifest.h"
#include "trust/update_signature.h"
#include "updtool/signing/key_file.h"

namespace {

class SignTest : public ::testing::Test {
protected:
    SignTest() : update(scratch.Path("update")), key(scratch.Path("key.pem"))
    {
        WriteFileBytes(update + "\\update.ini",
                       "[update]\r\nBrand=Quillmark\r\nName=Starfall\r\nVersion=1.2\r\n"
                       "file=a.txt;data/b.bin;A.TXT\r\n");
        WriteFileBytes(update + "\\a.txt", "new a");
        WriteFileBytes(update + "\\data\\b.bin", std::string(3u << 20, 'b'));
    }

    // Writes the key; its public key as keygen printed it.
    std::string Keygen()
    {
        const ToolResult made = RunTool({"keygen", key, "--brand", "Quillmark", "--name", "Starfall"}, scratch.Path());
        EXPECT_EQ(0, made.exitCode) << made.err;
        const size_t at = made.out.find("public key: ");
        return at == std::string::npos ? "" : made.out.substr(at + 12, 128);
    }

    // The manifest and signature in the folder, read as the updater reads
    // them; whether the signature is the manifest's under publicKey.
    bool SignedBy(const std::string& publicKey, UpdateManifest& manifest)
    {
        const std::string text = ReadFileBytes(update + "\\update.manifest");
        const std::string sig = ReadFileBytes(update + "\\update.sig");
        P256PublicKey key;
        if (!ParseManifest(text.data(), text.size(), manifest) || !ParsePublicKey(publicKey, key))
            return false;
        const Sha256::Digest digest = Sha256::Of(text.data(), text.size());
        for (const P256Signature& form :
             ReadSignature(reinterpret_cast<const unsigned char*>(sig.data()), sig.size()))
            if (VerifyP256(key, digest, form))
                return true;
        return false;
    }

    ScratchDir scratch;
    std::string update, key;
};

// The fixture's key as the tool reads it: its public key as openssl
// printed it, a working pair, and written back as openssl wrote it.
void ExpectSameKey(const std::string& fixture)
{
    P256PublicKey publicKey;
    P256Secret secret;
    std::string why;
    ASSERT_TRUE(ReadPrivateKeyPem(ReadFileBytes(fixture + "key.pem"), publicKey, secret, why)) << why;
    EXPECT_EQ(ReadFileBytes(fixture + "key.pub"), PublicKeyText(publicKey));
    const Sha256::Digest digest = Sha256::Of("x", 1);
    EXPECT_TRUE(VerifyP256(publicKey, digest, SignP256(publicKey, secret, digest)));
    EXPECT_EQ(ReadFileBytes(fixture + "key.pem"), PrivateKeyPem(publicKey, secret));
}

}  // namespace

TEST_F(SignTest, SignsWhatTheUpdaterReads)
{
    const std::string publicKey = Keygen();
    const ToolResult made = RunTool({"keygen", key}, scratch.Path());
    EXPECT_EQ(2, made.exitCode) << "never over an existing file";
    EXPECT_NE(std::string::npos, made.err.find("exists"));

    const ToolResult signedRun = RunTool(
        {"sign", update, "--key", key, "--sequence", "12", "--expires", "2099-12-31", "--trust-key", publicKey},
        scratch.Path());
    ASSERT_EQ(0, signedRun.exitCode) << signedRun.err;
    EXPECT_EQ("signed 2 items, sequence 12, with the key " + publicKey + "\n", signedRun.out);

    UpdateManifest manifest;
    ASSERT_TRUE(SignedBy(publicKey, manifest));
    EXPECT_EQ(L"Quillmark\\Starfall", manifest.product);
    EXPECT_EQ(L"1.2", manifest.version);
    EXPECT_EQ(12u, manifest.sequence);
    EXPECT_EQ(20991231000000u, manifest.expires);
    const std::string ini = ReadFileBytes(update + "\\update.ini");
    EXPECT_EQ(ini.size(), manifest.settingsSize);
    EXPECT_EQ(Sha256::Of(ini.data(), ini.size()), manifest.settingsDigest);
    // One line for one file, from the listing the updater checks and copies:
    // the last.
    ASSERT_EQ(2u, manifest.files.size()) << "a.txt and A.TXT are one file";
    EXPECT_EQ(L"data\\b.bin", manifest.files[0].item);
    EXPECT_EQ(3u << 20, manifest.files[0].size);
    const std::string big(3u << 20, 'b');
    EXPECT_EQ(Sha256::Of(big.data(), big.size()), manifest.files[0].digest);
    EXPECT_EQ(L"A.TXT", manifest.files[1].item);
    EXPECT_EQ(5u, manifest.files[1].size);
    ASSERT_EQ(1u, manifest.trustKeys.size());
    EXPECT_EQ(publicKey, PublicKeyText(manifest.trustKeys[0]));

    // Signed again, the files are replaced.
    ASSERT_EQ(0, RunTool({"sign", update, "--key", key, "--sequence", "13"}, scratch.Path()).exitCode);
    ASSERT_TRUE(SignedBy(publicKey, manifest));
    EXPECT_EQ(13u, manifest.sequence);
}

TEST_F(SignTest, RefusesWithNothingWritten)
{
    Keygen();
    WriteFileBytes(scratch.Path("notakey.pem"), "-----BEGIN EC PRIVATE KEY-----\nAAAA\n-----END EC PRIVATE KEY-----\n");
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::function<void()> setup;
        int exitCode;
        const char* err;
    } rows[] = {
        {"no --sequence", {"--key", key}, [] {}, 2, "--key and --sequence are needed"},
        {"sequence 0", {"--key", key, "--sequence", "0"}, [] {}, 2, "--sequence must be"},
        {"a date that is not one", {"--key", key, "--sequence", "1", "--expires", "2030-02-30"}, [] {}, 2,
         "--expires must be"},
        {"an expiry past", {"--key", key, "--sequence", "1", "--expires", "2001-01-01"}, [] {}, 2,
         "lies in the past"},
        {"a key that is not one", {"--key", scratch.Path("notakey.pem"), "--sequence", "1"}, [] {}, 2,
         "not an EC private key"},
        {"a trusted key that is not one", {"--key", key, "--sequence", "1", "--trust-key", "abc"}, [] {}, 2,
         "is not a public key"},
        {"an item missing", {"--key", key, "--sequence", "1"},
         [this] { DeleteFileW(Wide(update + "\\data\\b.bin").c_str()); }, 1, "the item \"data/b.bin\" is not in the folder"},
        {"no update.ini", {"--key", key, "--sequence", "1"},
         [this] { DeleteFileW(Wide(update + "\\update.ini").c_str()); }, 1, "has no update.ini"},
    };
    for (const auto& row : rows) {
        row.setup();
        std::vector<std::string> args = {"sign", update};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const ToolResult run = RunTool(args, scratch.Path());
        EXPECT_EQ(row.exitCode, run.exitCode) << row.what;
        EXPECT_NE(std::string::npos, run.err.find(row.err)) << row.what << ": " << run.err;
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Wide(update + "\\update.manifest").c_str())) << row.what;
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Wide(update + "\\update.sig").c_str())) << row.what;
    }
}

// A key openssl made (the e2e fixtures: the one kept in the sources, and
// the one the build made when openssl is there) is the same key to the
// tool, and the tool writes it as openssl does, byte for byte.
TEST(KeyFile, ReadsAndWritesOpensslKeys)
{
    const std::string tool = ToolExe();
    for (const char* made : {"openssl", "openssl-live"}) {
        const std::string fixture = tool.substr(0, tool.find_last_of('\\')) + "\\e2e-fixtures\\" + made + "\\";
        if (made != std::string("openssl") && ReadFileBytes(fixture + "key.pem") == "<missing>")
            continue;  // no openssl on the build machine
        SCOPED_TRACE(made);
        ExpectSameKey(fixture);
    }
}

TEST(KeyFile, RefusesWhatIsNoP256Key)
{
    P256PublicKey again;
    P256Secret againSecret;
    std::string why;
    const struct {
        const char* what;
        std::string text;
        const char* why;
    } rows[] = {
        {"no block", "hello", "no \"-----BEGIN EC PRIVATE KEY-----\" block"},
        {"bad base64", "-----BEGIN EC PRIVATE KEY-----\n@@@@\n-----END EC PRIVATE KEY-----\n", "a damaged PEM block"},
        {"no end line", "-----BEGIN EC PRIVATE KEY-----\nMHcCAQEE\n", "a damaged PEM block"},
        // SEQUENCE { INTEGER 1, OCTET STRING 01, [0] secp384r1 }
        {"another curve", "-----BEGIN EC PRIVATE KEY-----\nMA8CAQEEAQGgBwYFK4EEACI=\n-----END EC PRIVATE KEY-----\n",
         "a key of another curve"},
        // SEQUENCE { INTEGER 1, OCTET STRING 01 }
        {"no public point", "-----BEGIN EC PRIVATE KEY-----\nMAYCAQEEAQE=\n-----END EC PRIVATE KEY-----\n",
         "a key without its public point"},
        // openssl genpkey -algorithm ED25519
        {"PKCS#8 of Ed25519", "-----BEGIN PRIVATE KEY-----\n"
         "MC4CAQAwBQYDK2VwBCIEIKx3EjleStTURmBH24VgllQPJ5Zk9vr84REaWTCpt7D2\n-----END PRIVATE KEY-----\n",
         "not a P-256 private key"},
    };
    for (const auto& row : rows) {
        EXPECT_FALSE(ReadPrivateKeyPem(row.text, again, againSecret, why)) << row.what;
        EXPECT_EQ(0u, why.find(row.why)) << row.what << ": " << why;
    }
}

// openssl genpkey writes the PKCS#8 form: the same pair as its SEC1 form.
TEST(KeyFile, ReadsThePkcs8Form)
{
    const std::string pem = "-----BEGIN PRIVATE KEY-----\n"
                            "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQglIboU6K8yAiB2k6Z\n"
                            "JRGG+V9zIMJW8CIxSUgsHdkh3mqhRANCAARvdMaSDeF5yL1TvGj8JEKe4NCF46bt\n"
                            "Vcs9diy5sE+LnS8JD/k6H0if99PEIduUPoBZirhWIEyZZbCRf+tbZmqi\n"
                            "-----END PRIVATE KEY-----\n";
    P256PublicKey publicKey;
    P256Secret secret;
    std::string why;
    ASSERT_TRUE(ReadPrivateKeyPem(pem, publicKey, secret, why)) << why;
    EXPECT_EQ("6f74c6920de179c8bd53bc68fc24429ee0d085e3a6ed55cb3d762cb9b04f8b9d"
              "2f090ff93a1f489ff7d3c421db943e80598ab856204c9965b0917feb5b666aa2",
              PublicKeyText(publicKey));
    const Sha256::Digest digest = Sha256::Of("x", 1);
    EXPECT_TRUE(VerifyP256(publicKey, digest, SignP256(publicKey, secret, digest)));
}
