#pragma once
#include "ProgressSink.h"

#include <QList>
#include <QString>

// A progress bar stand-in that records what the task does to it.
class RecordingSink : public ProgressSink {
public:
    bool alive = true;
    QList<QString> calls; // "max:100", "value:40", in order

    bool isAlive() const override { return alive; }
    void setMaximum(int maximum) override { calls << QStringLiteral("max:%1").arg(maximum); }
    void setValue(int value) override { calls << QStringLiteral("value:%1").arg(value); }

    QList<int> values() const
    {
        QList<int> result;
        for (const QString& call : calls)
            if (call.startsWith(QLatin1String("value:")))
                result << call.mid(6).toInt();
        return result;
    }
};
