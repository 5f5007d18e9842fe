#pragma once

#include <QStringView>

#include <optional>
#include <string_view>

// Whole numbers as the catalogue writes them (sizes, version parts): decimal digits with optional
// white space (tab, line feed, vertical tab, form feed, carriage return, space) before and after and
// one leading '+' or '-', in the signed 64-bit range.
class IntegerText
{
public:
    static std::optional<qint64> parse(std::string_view text);
    static std::optional<qint64> parse(QStringView text);
};
