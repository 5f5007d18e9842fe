#include "IntegerText.h"

#include <QByteArray>

#include <limits>

namespace {

bool isNumberSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

std::optional<qint64> IntegerText::parse(std::string_view text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && isNumberSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t digitsStart = i;
    // Accumulated as a negative number, whose range reaches one further than the positive one.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        const int digit = text[i] - '0';
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
        ++i;
    }
    if (i == digitsStart)
        return std::nullopt;
    while (i < n && isNumberSpace(text[i]))
        ++i;
    if (i != n)
        return std::nullopt;
    if (negative)
        return value;
    if (value == lowest)
        return std::nullopt;
    return -value;
}

std::optional<qint64> IntegerText::parse(QStringView text)
{
    QByteArray ascii;
    ascii.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() > 0x7F)
            return std::nullopt;
        ascii.append(char(c.unicode()));
    }
    return parse(std::string_view(ascii.constData(), size_t(ascii.size())));
}
