#pragma once
#include <QString>

// Where the Windows build finds its folders and helper programs; here the stand-ins of this platform.
class PlatformPaths {
public:
    // Folder of the running executable, native separators, no trailing separator.
    static QString programFolder();
    // The running executable itself.
    static QString programFile();
    // aria2c below the program folder ("aria2\x64\aria2c.exe" on Windows).
    static QString downloaderPath();
    // Program Files: the environment variable when set, else /opt.
    static QString programFilesFolder();
    // The user's desktop.
    static QString desktopFolder();
};
