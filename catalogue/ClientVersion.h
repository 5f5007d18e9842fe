#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <compare>
#include <optional>

// A client version of two to four dot-separated non-negative whole numbers (major, minor, build,
// revision), as the catalogue's update offer and the program's own file version write it.
// Parts that are not written compare lower than any written part, so 1.2 < 1.2.0 < 1.2.0.0.
class ClientVersion
{
public:
    // Each part may carry white space around it and one leading '+'; leading zeros don't count.
    // Anything else (fewer than two or more than four parts, an empty part, a '-', a part above
    // 2147483647, other characters) is not a version.
    static std::optional<ClientVersion> parse(QStringView text);

    int partCount() const;
    // The value of part i (0 = major), or -1 when it is not written.
    int part(int i) const { return parts_[i]; }
    QString toString() const;

    friend std::strong_ordering operator<=>(const ClientVersion&, const ClientVersion&) = default;
    friend bool operator==(const ClientVersion&, const ClientVersion&) = default;

private:
    // -1 marks an unwritten part; it sorts below every written value.
    std::array<int, 4> parts_{-1, -1, -1, -1};
};
