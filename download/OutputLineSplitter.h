#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Cuts a child's output stream into lines as the bytes arrive. A line ends at CR, LF or CR LF (one end,
// also when the CR and the LF come in different reads); the end characters are dropped. Each line is
// decoded as UTF-8 on its own, so a character split across reads is never torn.
class OutputLineSplitter {
public:
    // Appends one read and returns the lines it completed, in order.
    QStringList feed(const QByteArray& bytes);
    // The stream has ended: returns the unterminated tail, if there is one, and starts afresh.
    std::optional<QString> finish();

private:
    QByteArray pending_;
    bool lastWasCR_ = false;
};
