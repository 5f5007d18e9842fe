/*
 * Records the stack at construction and carries the message as UTF-8 in std::runtime_error, from
 * which message() decodes it.
 */
#include "ZuvaError.h"

#include "StackTrace.h"

ZuvaError::ZuvaError(const QString& message, std::exception_ptr inner)
    : std::runtime_error(message.toStdString()), m_inner(std::move(inner)),
      m_frames(StackTrace::capture(1))  // without this constructor
{
}

QString ZuvaError::message() const
{
    return QString::fromStdString(what());
}
