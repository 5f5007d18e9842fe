#pragma once
#include <QString>
#include <QVariant>

#include <memory>

// A key below HKEY_LOCAL_MACHINE, opened read-only, and the values in it.
//
// On Windows this is the registry itself (the native, 64-bit view). Elsewhere it is a read-only text file
// named by the environment variable ZUVA_HKLM_FILE, read anew at every opening; without the variable, or
// when the file does not exist, the registry is empty. The file format is described in README.md
// ("Registry stand-in").
//
// Failures of the registry itself (a key that cannot be opened for a reason other than its absence, a
// value that cannot be read, an unreadable or malformed stand-in file) throw std::runtime_error.
class RegistryKey {
public:
    enum class Kind { Missing, String, ExpandString, MultiString, DWord, QWord, Binary, Other };
    struct Value {
        Kind kind = Kind::Missing;
        // String and ExpandString: QString (ExpandString with its %NAME% references expanded);
        // MultiString: QStringList; DWord, QWord: qulonglong; Binary and Other: QByteArray.
        QVariant data;
    };

    // Opens HKEY_LOCAL_MACHINE\`path` read-only; nullptr when there is no such key.
    static std::unique_ptr<RegistryKey> openLocalMachine(const QString& path);

    ~RegistryKey();  // closes the key
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // The value called `name` (an empty name is the key's default value); kind Missing when there is none.
    Value value(const QString& name) const;

    // Expands %NAME% references as Windows does for expandable strings: a reference to a variable that is
    // not set stays as it is.
    static QString expandEnvironment(const QString& text);

private:
    struct Data;
    explicit RegistryKey(std::unique_ptr<Data> data);
    std::unique_ptr<Data> d;
};
