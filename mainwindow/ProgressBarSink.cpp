/*
 * Forwards progress to the bar until its QPointer becomes null.
 */
#include "ProgressBarSink.h"

void ProgressBarSink::setMaximum(int maximum)
{
    if (m_bar)
        m_bar->setMaximum(maximum);
}

void ProgressBarSink::setValue(int value)
{
    if (m_bar)
        m_bar->setValue(value);
}
