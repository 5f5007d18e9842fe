#pragma once
#include "DownloaddoNot10.h"

#include <QString>
#include <QStringConverter>
#include <QVariant>
#include <QWidget>

class EllipsisLabel;
class ImageButton;
class QLabel;
class QNetworkAccessManager;

// One row of the package list: the package's name, its size and a button that starts the package's
// download or pauses it. The first start asks the maker's server for the package's download address and
// keeps it for the row's later starts; the download runs as the package's task in Form1::downloaders,
// which outlives the row. The row only follows its task to switch its button back when the task ends.
class UserControlSoftItem : public QWidget {
    Q_OBJECT
public:
    explicit UserControlSoftItem(QWidget* parent = nullptr);
    ~UserControlSoftItem() override;

    // Package size in bytes; setting it writes label2.
    qint64 FileSize() const { return fileSize; }
    void setFileSize(qint64 bytes);

    // Unsubscribes the row from its task (the one registered under label1's text), if it has subscribed.
    // The page build calls it just before it destroys the row.
    void DisposeTask();

    // The accepted download address, empty until a reply has passed the address test.
    const QString& downloadAddress() const { return downloadUrl; }
    // The row takes its task to be running (button1 shows the pause image).
    bool downloading() const { return isDownloading; }

    // How long the address request may go without any data before it fails. Qt's client waits for ever;
    // this is the Windows HTTP client's own limit, so a server that never answers cannot hold the window
    // for good.
    static int requestTimeoutMs;

    // Designer controls; label1's text is the task key (the package name), set by the page build.
    EllipsisLabel* label1 = nullptr;
    QLabel* label2 = nullptr;
    ImageButton* button1 = nullptr;

    // Absent until the row has subscribed to its task's status, then the task key.
    QVariant Tag;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void InitializeComponent();
    void UserControlSoftItem_Load();
    void Button1_Click();
    void StartDownload();
    void DownloaddoNot10_OnStatusUpdated(const DownloaddoNot10::DownloadStatus& status);

    // The download-address request: POSTs the task key and returns the reply as text. Throws ZuvaError
    // with the platform's message when the request fails. Sets *rowGone (and returns nothing useful) when
    // the row was destroyed while the request waited.
    QString RequestDownloadAddress(const QString& taskKey, bool* rowGone);
    void Subscribe(DownloaddoNot10* task);
    void ShowIdle();

    QNetworkAccessManager* webClient = nullptr;
    // Text encoding of the request body and of replies that name no character set; set at Load.
    QStringConverter::Encoding webClientEncoding = QStringConverter::Utf8;
    QString downloadUrl;
    qint64 fileSize = 0;
    bool isDownloading = false;
    bool loaded = false;
    quint64 statusSubscription = 0;  // 0: not subscribed
};
