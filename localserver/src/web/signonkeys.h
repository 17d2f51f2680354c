#pragma once

#include <memory>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;

namespace orvane {
namespace localserver {

// The sign-on service's RSA key pair. Generated in the data folder on first start (private half
// readable by the user only); the public half is a PEM SubjectPublicKeyInfo block that the client
// is given to encrypt its browser links.
class SignOnKeys {
public:
    static constexpr int kKeyBits = 4096;
    static constexpr const char* kPrivateKeyFile = "signon-private.pem";
    static constexpr const char* kPublicKeyFile = "signon-public.pem";

    SignOnKeys();
    ~SignOnKeys();
    SignOnKeys(const SignOnKeys&) = delete;
    SignOnKeys& operator=(const SignOnKeys&) = delete;

    // Loads the pair from `folder`, or generates and writes it there when the private half is
    // missing. `bits` other than kKeyBits only for tests that cannot wait for a 4096-bit key.
    bool loadOrCreate(const std::string& folder, std::string& error, int bits = kKeyBits);
    // RSA with PKCS #1 v1.5 padding, one block. False for anything that does not decrypt.
    bool decrypt(const std::string& cipher, std::string& plain) const;
    std::string publicKeyPem() const;
    std::string publicKeyPath() const { return publicPath_; }

private:
    EVP_PKEY* key_ = nullptr;
    std::string publicPath_;
};

}  // namespace localserver
}  // namespace orvane
