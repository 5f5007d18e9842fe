#include "TaskFileCipher.h"

#include "ZuvaConfig.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    throw "task file key and IV must be hexadecimal"; // reached only at compile time: a build error
}

constexpr std::array<unsigned char, 16> bytesFromHex(const char (&hex)[33])
{
    std::array<unsigned char, 16> bytes {};
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(hexDigit(hex[2 * i]) * 16 + hexDigit(hex[2 * i + 1]));
    return bytes;
}

// The same pair for every file, read and written; used as they are, with no derivation.
constexpr auto kKey = bytesFromHex(zuva::config::taskFileKeyHex);
constexpr auto kIv = bytesFromHex(zuva::config::taskFileIvHex);

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

constexpr int kBlock = 16;

// One pass of AES-128-CBC with PKCS#7 padding (OpenSSL's default) over the whole input.
std::optional<QByteArray> run(const QByteArray& in, bool encrypting)
{
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, kKey.data(), kIv.data(),
                                  encrypting ? 1 : 0) != 1)
        return std::nullopt;

    QByteArray out(in.size() + kBlock, Qt::Uninitialized);
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    const auto* inBytes = reinterpret_cast<const unsigned char*>(in.constData());
    qsizetype written = 0;
    // EVP takes int lengths; feed large inputs in pieces.
    constexpr qsizetype kChunk = qsizetype(1) << 30;
    for (qsizetype at = 0; at < in.size(); at += kChunk) {
        int n = 0;
        const int len = int(std::min(kChunk, in.size() - at));
        if (EVP_CipherUpdate(ctx.get(), outBytes + written, &n, inBytes + at, len) != 1)
            return std::nullopt;
        written += n;
    }
    int n = 0;
    if (EVP_CipherFinal_ex(ctx.get(), outBytes + written, &n) != 1)
        return std::nullopt;
    written += n;
    out.truncate(written);
    return out;
}

// OpenSSL fails with a valid key only when it runs out of resources; say so with its own words.
[[noreturn]] void throwOpenSslError(const char* what)
{
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    throw std::runtime_error(std::string(what) + ": " + text);
}

} // namespace

QByteArray TaskFileCipher::encrypt(const QByteArray& plain)
{
    auto out = run(plain, true);
    if (!out)
        throwOpenSslError("AES-128-CBC encryption failed");
    return *out;
}

std::optional<QByteArray> TaskFileCipher::decrypt(const QByteArray& cipher)
{
    if (cipher.isEmpty() || cipher.size() % kBlock != 0)
        return std::nullopt;
    auto plain = run(cipher, false);
    // Bad padding leaves an entry in OpenSSL's per-thread error queue; other users of the library
    // (the network stack's TLS) read that queue, so leave it clean.
    if (!plain)
        ERR_clear_error();
    return plain;
}

QByteArray TaskFileCipher::sha256(const QByteArray& data)
{
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int size = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), reinterpret_cast<unsigned char*>(digest.data()), &size,
                   EVP_sha256(), nullptr) != 1)
        throwOpenSslError("SHA-256 failed");
    digest.truncate(size);
    return digest;
}
