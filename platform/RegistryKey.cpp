/*
 * Reads keys below HKEY_LOCAL_MACHINE: from the registry on Windows, elsewhere from a text file
 * named by ZUVA_HKLM_FILE. openLocalMachine() returns null for a key that does not exist and
 * throws std::runtime_error on other failures; value() then gives a kind with its data. On Windows
 * each value() call queries the open key, while the file version parses the whole file at opening
 * and answers from a hash. Both expand REG_EXPAND_SZ text through expandEnvironment() when the
 * value is read.
 */
#include "RegistryKey.h"

#include <QStringList>

#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>

#include <vector>
#else
#include <QFile>
#include <QHash>
#endif

namespace {
// Being noreturn lets parseValue() end in a call to this without returning a value.
[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}
} // namespace

// Replaces %NAME% references in one pass from left to right; inserted values are not scanned
// again. With ROOT set to /r, "%ROOT%/a" becomes "/r/a".
QString RegistryKey::expandEnvironment(const QString& text)
{
    QString result;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), i);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('%'), open + 1);
        // With no pair of '%' left, the remaining text is copied as it stands, a single '%'
        // included.
        if (close < 0) {
            result += text.mid(i);
            break;
        }
        result += text.mid(i, open - i);
        const QString name = text.mid(open + 1, close - open - 1);
        if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            result += qEnvironmentVariable(name.toLocal8Bit().constData());
            i = close + 1;
        } else {
            // Not a reference: the text stays, and the second '%' may open the next one.
            result += text.mid(open, close - open);
            // In "100%x%ROOT%" with x not set, "%x" is copied and the scan resumes at the second
            // '%', which then opens ROOT.
            i = close;
        }
    }
    return result;
}

#ifdef Q_OS_WIN

struct RegistryKey::Data {
    HKEY key = nullptr;
};

std::unique_ptr<RegistryKey> RegistryKey::openLocalMachine(const QString& path)
{
    HKEY key = nullptr;
    // KEY_WOW64_64KEY selects the 64-bit registry view even for a 32-bit process.
    const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(path.utf16()), 0,
                                         KEY_READ | KEY_WOW64_64KEY, &key);
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND)
        return nullptr;
    if (status != ERROR_SUCCESS)
        fail(QStringLiteral("HKEY_LOCAL_MACHINE\\%1: %2").arg(path, qt_error_string(status)));
    // From here on the handle belongs to the Data, and the destructor of RegistryKey closes it.
    auto data = std::make_unique<Data>();
    data->key = key;
    return std::unique_ptr<RegistryKey>(new RegistryKey(std::move(data)));
}

RegistryKey::~RegistryKey()
{
    if (d && d->key)
        RegCloseKey(d->key);
}

RegistryKey::Value RegistryKey::value(const QString& name) const
{
    const auto* wname = reinterpret_cast<LPCWSTR>(name.utf16());
    DWORD type = REG_NONE;
    std::vector<BYTE> buffer;
    // The first query gets the size and the second the bytes. If the value grew between them both
    // are repeated; if it was deleted it counts as missing.
    for (;;) {
        DWORD size = 0;
        LSTATUS status = RegQueryValueExW(d->key, wname, nullptr, &type, nullptr, &size);
        if (status == ERROR_FILE_NOT_FOUND)
            return {};
        if (status != ERROR_SUCCESS)
            fail(QStringLiteral("%1: %2").arg(name, qt_error_string(status)));
        buffer.assign(size, 0);
        DWORD got = size;
        status = RegQueryValueExW(d->key, wname, nullptr, &type, buffer.empty() ? nullptr : buffer.data(), &got);
        if (status == ERROR_MORE_DATA)
            continue;  // the value grew in between
        if (status == ERROR_FILE_NOT_FOUND)
            return {};
        if (status != ERROR_SUCCESS)
            fail(QStringLiteral("%1: %2").arg(name, qt_error_string(status)));
        // The value may also have shrunk between the queries; cutting to the delivered count keeps
        // filler zeros out of the result.
        buffer.resize(got);
        break;
    }
    // Takes whole UTF-16 units only: 7 bytes give 3 characters, and the odd byte is dropped.
    const auto text = [&buffer] {
        QString s = QString::fromWCharArray(reinterpret_cast<const wchar_t*>(buffer.data()),
                                            static_cast<qsizetype>(buffer.size() / sizeof(wchar_t)));
        return s;
    };
    // Reads little-endian: the bytes 10 27 00 00 give 0x2710, which is 10000. High bytes missing
    // from a short value count as zero.
    const auto number = [&buffer](size_t width) {
        qulonglong n = 0;
        for (size_t i = 0; i < width && i < buffer.size(); ++i)
            n |= static_cast<qulonglong>(buffer[i]) << (8 * i);
        return n;
    };
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        QString s = text();
        // The registry may hold a string with or without its terminating null, so the text ends at
        // the first null if there is one.
        const qsizetype end = s.indexOf(QChar(0));
        if (end >= 0)
            s.truncate(end);
        if (type == REG_SZ)
            return {Kind::String, s};
        return {Kind::ExpandString, expandEnvironment(s)};
    }
    case REG_MULTI_SZ: {
        // The items are null-separated with an extra null at the end: a, null, b, null, null
        // splits into a, b and two empty items, which the loop removes. Empty items in the middle
        // stay.
        QStringList items = text().split(QChar(0));
        while (!items.isEmpty() && items.last().isEmpty())
            items.removeLast();
        return {Kind::MultiString, items};
    }
    case REG_DWORD:
        return {Kind::DWord, number(4)};
    case REG_QWORD:
        return {Kind::QWord, number(8)};
    case REG_BINARY:
        return {Kind::Binary, QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size()))};
    default:
        return {Kind::Other, QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size()))};
    }
}

#else

// The stand-in: the whole file is read at every opening, so that a changed file counts at once.
struct RegistryKey::Data {
    QHash<QString, Value> values;  // by lower-case name
};

namespace {
// One [PATH] block of the file. The same path may head several blocks, which openLocalMachine()
// merges.
struct Section {
    QString path;  // lower case
    QHash<QString, RegistryKey::Value> values;
};

// Turns the text after the colon into a typed value and throws on an unknown type. `where` gives
// the file and line for the message.
RegistryKey::Value parseValue(const QString& type, const QString& data, const QString& where)
{
    using Kind = RegistryKey::Kind;
    const auto number = [&](qulonglong limit) {
        bool ok = false;
        const QString digits = data.trimmed();
        // "0x10" gives 16 and "10" gives 10. A number that does not parse or exceeds the limit
        // throws, so 4294967296 is refused as a REG_DWORD.
        const qulonglong n = digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                                 ? digits.mid(2).toULongLong(&ok, 16)
                                 : digits.toULongLong(&ok, 10);
        if (!ok || n > limit)
            fail(QStringLiteral("%1: \"%2\" is no %3 number").arg(where, data, type));
        return n;
    };
    if (type == QLatin1String("REG_SZ"))
        return {Kind::String, data};
    if (type == QLatin1String("REG_EXPAND_SZ"))
        return {Kind::ExpandString, data};  // expanded when read
    // Splitting an empty string would give one empty item, hence the separate case for an empty
    // list.
    if (type == QLatin1String("REG_MULTI_SZ"))
        return {Kind::MultiString, data.isEmpty() ? QStringList() : data.split(QLatin1Char('|'))};
    if (type == QLatin1String("REG_DWORD"))
        return {Kind::DWord, number(0xFFFFFFFFull)};
    if (type == QLatin1String("REG_QWORD"))
        return {Kind::QWord, number(~0ull)};
    if (type == QLatin1String("REG_BINARY")) {
        QString hex = data;
        // Bytes may be spaced apart: "0A ff" gives the two bytes 0A and FF.
        hex.remove(QLatin1Char(' '));
        const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
        if (hex.size() % 2 != 0 || bytes.size() * 2 != hex.size())
            fail(QStringLiteral("%1: \"%2\" is no list of hexadecimal bytes").arg(where, data));
        return {Kind::Binary, bytes};
    }
    fail(QStringLiteral("%1: unknown value type \"%2\"").arg(where, type));
}

// Without the variable or the file there are no keys at all, so each opening gives null; a file
// that exists but cannot be opened throws.
QList<Section> readStandIn()
{
    const QString fileName = qEnvironmentVariable("ZUVA_HKLM_FILE");
    if (fileName.isEmpty())
        return {};
    QFile file(fileName);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("%1: %2").arg(fileName, file.errorString()));
    QString text = QString::fromUtf8(file.readAll());
    // A byte order mark must not become part of the first line, where it would hide a '[' or alter
    // a name.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    QList<Section> sections;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        // Only the carriage return is cut, since spaces at the end of the line belong to the data;
        // the trimmed copy serves to recognise blank, comment and key lines.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString where = QStringLiteral("%1 line %2").arg(fileName).arg(n + 1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (!trimmed.endsWith(QLatin1Char(']')) || trimmed.size() < 3)
                fail(QStringLiteral("%1: a key line is [PATH]").arg(where));
            sections.append(Section{trimmed.mid(1, trimmed.size() - 2).trimmed().toLower(), {}});
            continue;
        }
        // The first '=' ends the name and the next ':' ends the type, so the data may contain
        // both: "Dir=REG_SZ:C:/a=b" has the data "C:/a=b".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const qsizetype colon = equals < 0 ? -1 : line.indexOf(QLatin1Char(':'), equals + 1);
        if (colon < 0)
            fail(QStringLiteral("%1: a value line is NAME=TYPE:DATA").arg(where));
        if (sections.isEmpty())
            fail(QStringLiteral("%1: a value before the first key").arg(where));
        QString name = line.left(equals).trimmed();
        // "@" stands for the key's default value, which has an empty name in the registry.
        if (name == QLatin1String("@"))
            name.clear();
        const QString type = line.mid(equals + 1, colon - equals - 1).trimmed().toUpper();
        sections.last().values.insert(name.toLower(), parseValue(type, line.mid(colon + 1), where));
    }
    return sections;
}
} // namespace

std::unique_ptr<RegistryKey> RegistryKey::openLocalMachine(const QString& path)
{
    const QList<Section> sections = readStandIn();
    const QString wanted = path.toLower();
    bool exists = false;
    auto data = std::make_unique<Data>();
    // With just [Software\A\B] in the file, opening Software\A succeeds but has no values. The
    // backslash added to the wanted path keeps Software\AB from counting as a key below
    // Software\A.
    for (const Section& section : sections) {
        if (section.path == wanted) {
            exists = true;
            for (auto it = section.values.cbegin(); it != section.values.cend(); ++it)
                data->values.insert(it.key(), it.value());  // a later line wins
        } else if (section.path.startsWith(wanted + QLatin1Char('\\'))) {
            exists = true;  // a key exists when a key below it does
        }
    }
    if (!exists)
        return nullptr;
    return std::unique_ptr<RegistryKey>(new RegistryKey(std::move(data)));
}

RegistryKey::~RegistryKey() = default;

RegistryKey::Value RegistryKey::value(const QString& name) const
{
    // A missing name gives a default-constructed Value. v is a copy, so the stored text stays
    // unexpanded and each read uses the environment of that moment.
    Value v = d->values.value(name.toLower());
    if (v.kind == Kind::ExpandString)
        v.data = expandEnvironment(v.data.toString());
    return v;
}

#endif

// Shared by both platforms; openLocalMachine() passes in Data that is already filled.
RegistryKey::RegistryKey(std::unique_ptr<Data> data) : d(std::move(data)) {}
