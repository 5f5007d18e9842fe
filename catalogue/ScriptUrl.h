#pragma once

#include <QString>
#include <QUrl>

// The address of the maker's server script, used by the catalogue fetch and by the download-address
// request. Each request gets a new random first host label, so requests cannot be told apart by a cache
// or a resolver on the way.
class ScriptUrl
{
public:
    // Labels are drawn from [0, labelBound).
    static constexpr quint32 labelBound = 2147483647u;

    // "http://<label>.<server host>/Client/Msg/<client id>/DuvArov.php?token=" with a newly drawn label.
    static QUrl build();
    static QUrl build(quint32 label);
    static QString text(quint32 label);

    // Draws from a generator seeded anew for this call from the system's entropy source, so two
    // requests in quick succession still get independent labels.
    static quint32 drawLabel();
};
