// The QQ chat start with the QQ/TIM install lookup, and the copy of the support contact.
#include "Form1.h"

#include "MessageBoxRouter.h"
#include "ProgramStarter.h"
#include "RegistryKey.h"
#include "ZoomPictureBox.h"
#include "ZuvaConfig.h"
#include "ZuvaError.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>

#include <exception>
#include <filesystem>
#include <memory>

namespace {
// Relative to a folder, with the platform's separators ("\Bin\Timwp.exe" on Windows).
QString below(const QString& folder, const char* relative)
{
    return folder + QDir::toNativeSeparators(QString::fromLatin1(relative));
}

// The immediate sub-folders of `folder`, in the order the file system lists them. Throws when the folder
// cannot be listed.
QStringList subFolders(const QString& folder)
{
    QStringList result;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder.toStdU16String()))) {
        if (entry.is_directory())
            result.append(folder + QDir::separator() + QString::fromStdU16String(entry.path().filename().u16string()));
    }
    return result;
}

// Runs `program` with the one argument, directly and without waiting for it.
void startProgram(const QString& program, const QString& argument)
{
    QString error;
    if (!ProgramStarter::startDetached(program, {argument}, &error))
        throw ZuvaError(QStringLiteral("无法启动“%1”：%2").arg(program, error));
}
} // namespace

QString Form1::GetTencentInstallDir(const QString& product)
{
    const QString paths[] = {QStringLiteral("SOFTWARE\\WOW6432Node\\Tencent\\") + product,
                             QStringLiteral("SOFTWARE\\Tencent\\") + product};
    for (const QString& path : paths) {
        const std::unique_ptr<RegistryKey> key = RegistryKey::openLocalMachine(path);
        if (!key)
            continue;
        const RegistryKey::Value install = key->value(QStringLiteral("Install"));
        if (install.kind != RegistryKey::Kind::String && install.kind != RegistryKey::Kind::ExpandString)
            continue;
        QString folder = install.data.toString();
        if (folder.trimmed().isEmpty())
            continue;
        while (folder.endsWith(QDir::separator()))
            folder.chop(1);
        return folder;
    }
    return QString();
}

void Form1::CopySupportNumber()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromLatin1(zuva::config::supportContactNumber));
}

void Form1::InvokeOnFirstOpenWindow(const std::function<void()>& work)
{
    // Every window lives on the application's thread, so that is where the work runs.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        throw ZuvaError(QStringLiteral("没有打开的窗口。"));
    if (QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void Form1::qqChatButton_Click()
{
    try {
        InvokeOnFirstOpenWindow(&Form1::CopySupportNumber);
        const QString address =
            QStringLiteral("Tencent://message/?uin=") + QString::fromLatin1(zuva::config::supportContactNumber);
        const QString tim = below(GetTencentInstallDir(QStringLiteral("Tim")), "/Bin/Timwp.exe");
        if (QFileInfo(tim).isFile()) {
            startProgram(tim, address);
        } else {
            // Every installed version of the QQ client gets the chat address.
            const QString versions = below(GetTencentInstallDir(QStringLiteral("QQNT")), "/versions");
            if (QFileInfo(versions).isDir()) {
                for (const QString& version : subFolders(versions))
                    startProgram(below(version, "/resources/app/Timwp.exe"), address);
            }
        }
        qqQrPopup->setVisible(true);
    } catch (...) {
        MessageBoxRouter::show(this, QStringLiteral("请先安装并登录QQ，再发起会话！"), QStringLiteral("提示"),
                               QMessageBox::Ok, QMessageBox::NoIcon);
    }
}

void Form1::wechatButton_Click()
{
    InvokeOnFirstOpenWindow(&Form1::CopySupportNumber);
    wechatQrPopup->setVisible(true);
}
