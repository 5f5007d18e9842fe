#pragma once
#include <QString>
#include <stdexcept>

// A failed save of the task file. what() names the file and gives the platform's message (UTF-8), as the
// closing save's error box shows it; message() is the platform's message alone.
class TaskStorageError : public std::runtime_error {
public:
    TaskStorageError(const QString& message, const QString& path);

    QString message() const { return message_; }
    QString path() const { return path_; }

private:
    QString message_;
    QString path_;
};
