#pragma once

#include <QString>

#include <stdexcept>

// A failed catalogue fetch: the request failed or the body is no usable XML document. The message
// is meant for the user; what() holds it in UTF-8.
class CatalogueError : public std::runtime_error
{
public:
    explicit CatalogueError(const QString& message);

    QString message() const { return message_; }

private:
    QString message_;
};
