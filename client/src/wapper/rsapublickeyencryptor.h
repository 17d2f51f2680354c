#pragma once

#include <QByteArray>
#include <QString>

typedef struct evp_pkey_st EVP_PKEY;

// Encrypts one block with an RSA public key: the key comes as a PEM SubjectPublicKeyInfo block, the
// padding is PKCS #1 version 1.5, so a message may be at most the key's size less 11 bytes long.
// Failures carry the crypto library's own error text.
class RsaPublicKeyEncryptor {
public:
    static constexpr int kPkcs1PaddingBytes = 11;

    RsaPublicKeyEncryptor();
    ~RsaPublicKeyEncryptor();
    RsaPublicKeyEncryptor(const RsaPublicKeyEncryptor&) = delete;
    RsaPublicKeyEncryptor& operator=(const RsaPublicKeyEncryptor&) = delete;

    // Replaces the key; false with `error` when `pem` holds no RSA public key.
    bool loadPem(const QByteArray& pem, QString& error);
    bool hasKey() const { return m_key != nullptr; }
    // The cipher text is as long as the key; false with `error` (nothing written) on failure,
    // for instance when `plain` is longer than maxMessageBytes().
    bool encrypt(const QByteArray& plain, QByteArray& cipher, QString& error) const;
    int keyBytes() const;
    int maxMessageBytes() const { return keyBytes() - kPkcs1PaddingBytes; }

private:
    EVP_PKEY* m_key = nullptr;
};
