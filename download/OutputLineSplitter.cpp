/*
 * Scans raw bytes for line ends, carrying two things from one read to the next: the unfinished
 * line's bytes and whether the last read ended in CR.
 */
#include "OutputLineSplitter.h"

QStringList OutputLineSplitter::feed(const QByteArray& bytes)
{
    QStringList lines;
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    // The LF of a CR LF whose CR ended the previous read belongs to that line end.
    if (lastWasCR_ && size > 0 && data[0] == '\n')
        start = 1;
    // An empty read leaves the flag set, so a CR, an empty read and then an LF still make one line
    // end.
    if (size > 0)
        lastWasCR_ = false;
    for (qsizetype i = start; i < size; ++i) {
        const char c = data[i];
        if (c != '\r' && c != '\n')
            continue;
        if (pending_.isEmpty()) {
            lines.append(QString::fromUtf8(data + start, i - start));
        } else {
            pending_.append(data + start, i - start);
            lines.append(QString::fromUtf8(pending_));
            pending_.clear();
        }
        if (c == '\r') {
            if (i + 1 < size) {
                if (data[i + 1] == '\n')
                    ++i;
            } else {
                // "ab\r" gives "ab" at once; a following "\ncd\n" then gives only "cd", with no
                // empty line before it.
                lastWasCR_ = true;
            }
        }
        start = i + 1;
    }
    if (start < size)
        pending_.append(data + start, size - start);
    return lines;
}

std::optional<QString> OutputLineSplitter::finish()
{
    lastWasCR_ = false;
    // Output that stopped right after a line end has no tail, so no extra empty line is reported.
    if (pending_.isEmpty())
        return std::nullopt;
    QString tail = QString::fromUtf8(pending_);
    pending_.clear();
    return tail;
}
