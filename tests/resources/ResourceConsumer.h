#pragma once

#include <QByteArray>
#include <QString>

// Stands for a library of the program that reads embedded files: the test links the pictures only through it, the
// way the client links them through its window library.
class ResourceConsumer
{
public:
    // The whole resource at path; an empty array when it is not embedded.
    static QByteArray read(const QString& path);
};
