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

    // Where a file the program keeps from one run to the next is written ("tasks.dat"): beside the program
    // while that folder is writable, as on the home platform; else (an installed program, whose folder
    // belongs to the administrator) in the user's data folder (AppDataLocation), created when missing.
    static QString dataFileToWrite(const QString& fileName);
    // Where that file is read from: where it is written; but while the user's data folder holds none yet,
    // the one beside the program, so that a list kept there before is taken over.
    static QString dataFileToRead(const QString& fileName);
};
