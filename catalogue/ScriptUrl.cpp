#include "ScriptUrl.h"

#include "ZuvaConfig.h"

#include <QRandomGenerator>

QUrl ScriptUrl::build()
{
    return build(drawLabel());
}

QUrl ScriptUrl::build(quint32 label)
{
    return QUrl(text(label), QUrl::StrictMode);
}

QString ScriptUrl::text(quint32 label)
{
    return QStringLiteral("http://") + QString::number(label) + u'.'
         + QLatin1String(zuva::config::serverHost) + QStringLiteral("/Client/Msg/")
         + QLatin1String(zuva::config::clientId) + QStringLiteral("/DuvArov.php?token=");
}

quint32 ScriptUrl::drawLabel()
{
    QRandomGenerator generator(QRandomGenerator::system()->generate());
    return generator.bounded(labelBound);
}
