#pragma once
#include <QString>
#include <stdexcept>

// A failed save of the task file. what() is the platform's message (UTF-8); the path is kept for callers
// that want to name the file.
class TaskStorageError : public std::runtime_error {
public:
    TaskStorageError(const QString& message, const QString& path);

    QString message() const;
    QString path() const { return path_; }

private:
    QString path_;
};
