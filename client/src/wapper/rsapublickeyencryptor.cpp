/*
 * Loads an RSA public key through OpenSSL and encrypts single blocks with it. loadPem must have
 * succeeded before encrypt can; the object owns the key and frees it on replacement and
 * destruction. Both methods empty OpenSSL's error queue first, so that cryptoError reports the
 * failure at hand and not an older one.
 */
#include "wapper/rsapublickeyencryptor.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace {

// The crypto library's text for its latest error; the error queue is left empty.
QString cryptoError(const char* fallback) {
    // The code must be read before the queue is cleared; 0 means the library recorded no error,
    // and the fallback text is used.
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0) return QString::fromLatin1(fallback);
    char text[256] = {0};
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

struct ContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

}  // namespace

RsaPublicKeyEncryptor::RsaPublicKeyEncryptor() = default;

RsaPublicKeyEncryptor::~RsaPublicKeyEncryptor() { EVP_PKEY_free(m_key); }

bool RsaPublicKeyEncryptor::loadPem(const QByteArray& pem, QString& error) {
    // The old key goes first, so a failed load leaves no key at all rather than the previous one.
    EVP_PKEY_free(m_key);
    m_key = nullptr;
    ERR_clear_error();
    BIO* bio = BIO_new_mem_buf(pem.constData(), pem.size());
    EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!key) {
        error = cryptoError("no public key");
        return false;
    }
    if (!EVP_PKEY_is_a(key, "RSA")) {
        EVP_PKEY_free(key);
        error = QStringLiteral("the public key is not an RSA key");
        return false;
    }
    m_key = key;
    return true;
}

// A 2048-bit key gives 256, hence messages of at most 245 bytes. Without a key this is 0 and
// maxMessageBytes() is -11.
int RsaPublicKeyEncryptor::keyBytes() const { return m_key ? EVP_PKEY_get_size(m_key) : 0; }

bool RsaPublicKeyEncryptor::encrypt(const QByteArray& plain, QByteArray& cipher, QString& error) const {
    if (!m_key) {
        error = QStringLiteral("no public key");
        return false;
    }
    ERR_clear_error();
    std::unique_ptr<EVP_PKEY_CTX, ContextFree> context(EVP_PKEY_CTX_new(m_key, nullptr));
    const auto* in = reinterpret_cast<const unsigned char*>(plain.constData());
    size_t length = 0;
    // The chain stops at the first step that fails. With a null output buffer EVP_PKEY_encrypt
    // only reports the buffer size it needs.
    const bool sized = context && EVP_PKEY_encrypt_init(context.get()) == 1 &&
                       EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) == 1 &&
                       EVP_PKEY_encrypt(context.get(), nullptr, &length, in, size_t(plain.size())) == 1;
    if (!sized) {
        error = cryptoError("encryption could not start");
        return false;
    }
    QByteArray out(int(length), '\0');
    if (EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length, in,
                         size_t(plain.size())) != 1) {
        error = cryptoError("encryption failed");
        return false;
    }
    // The size asked for earlier is an upper bound; the second call sets the length really
    // written. cipher is assigned only now, so a failure leaves it as it was.
    out.resize(int(length));
    cipher = out;
    return true;
}
