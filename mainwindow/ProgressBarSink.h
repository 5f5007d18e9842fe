#pragma once
#include "ProgressSink.h"

#include <QPointer>
#include <QProgressBar>

// The progress bar of a task row as its task sees it. The row may be destroyed while its task runs on;
// from then on the sink is no longer alive and ignores what the task sends.
class ProgressBarSink : public ProgressSink {
public:
    explicit ProgressBarSink(QProgressBar* bar) : m_bar(bar) {}

    bool isAlive() const override { return !m_bar.isNull(); }
    void setMaximum(int maximum) override;
    void setValue(int value) override;

private:
    QPointer<QProgressBar> m_bar;
};
