#pragma once
#include <QString>

#include <exception>
#include <stdexcept>
#include <vector>

// The program's own exception type: a message, optionally the exception that caused it, and the stack of
// the place where it was created, which is where it is thrown (`throw ZuvaError(...)`). The last-chance
// handlers show all three.
class ZuvaError : public std::runtime_error {
public:
    explicit ZuvaError(const QString& message, std::exception_ptr inner = nullptr);

    QString message() const;
    std::exception_ptr innerException() const { return m_inner; }
    const std::vector<void*>& stackFrames() const { return m_frames; }

private:
    std::exception_ptr m_inner;
    std::vector<void*> m_frames;
};
