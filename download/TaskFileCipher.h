#pragma once
#include <QByteArray>
#include <optional>

// The task file's cryptography: AES-128 in CBC mode with PKCS#7 padding under the fixed key and
// initialisation vector built into the program, and SHA-256.
class TaskFileCipher {
public:
    TaskFileCipher() = delete;

    // Always 16 * (plain.size() / 16 + 1) bytes.
    static QByteArray encrypt(const QByteArray& plain);
    // Empty optional for a length that is not a positive multiple of 16 or for invalid padding.
    static std::optional<QByteArray> decrypt(const QByteArray& cipher);
    static QByteArray sha256(const QByteArray& data);
};
