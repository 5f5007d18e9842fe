#include "CatalogueError.h"

CatalogueError::CatalogueError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message)
{
}
