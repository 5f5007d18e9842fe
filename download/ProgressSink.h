#pragma once

// The progress bar of the row that shows a task, as the task sees it. The engine stays free of widgets;
// the window side supplies an adapter over its QProgressBar.
class ProgressSink {
public:
    virtual ~ProgressSink();
    // False once the bar behind this sink has gone (its row was destroyed).
    virtual bool isAlive() const = 0;
    virtual void setMaximum(int maximum) = 0;
    virtual void setValue(int value) = 0;
};
