#include "UserControlSoftItem.h"

#include "Anchors.h"
#include "Controls.h"
#include "Dpi.h"
#include "EllipsisLabel.h"
#include "ExceptionText.h"
#include "Form1.h"
#include "ImageButton.h"
#include "MessageBoxRouter.h"
#include "ScriptUrl.h"
#include "SizeText.h"
#include "XmlEncoding.h"
#include "ZuvaError.h"

#include <QEventLoop>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

int UserControlSoftItem::requestTimeoutMs = 100000;

namespace {
constexpr AnchorStyles kTopLeftRight = AnchorStyles(Anchor::Top) | Anchor::Left | Anchor::Right;
constexpr AnchorStyles kTopRight = AnchorStyles(Anchor::Top) | Anchor::Right;

// A value as application/x-www-form-urlencoded writes it: the UTF-8 bytes, with ASCII letters, digits and
// *-._ kept, a space as '+', and every other byte as %XX.
QByteArray formEncode(const QString& value)
{
    QByteArray encoded = QUrl::toPercentEncoding(value, " *", "~");
    encoded.replace(' ', '+');
    return encoded;
}

// The character set named by a Content-Type header ("text/plain; charset=utf-8"), or an empty text.
QString charsetOf(const QByteArray& contentType)
{
    static const QRegularExpression charset(QStringLiteral(R"(;\s*charset\s*=\s*"?([^";\s]+))"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = charset.match(QString::fromLatin1(contentType));
    return m.hasMatch() ? m.captured(1) : QString();
}

// The reply body as text: in the character set its Content-Type names, else by its Unicode signature,
// else in `fallback`. A Unicode signature at the start is not part of the text.
QString replyText(const QByteArray& body, const QByteArray& contentType, QStringConverter::Encoding fallback)
{
    QStringDecoder decoder;
    if (const QString label = charsetOf(contentType); !label.isEmpty()) {
        QString name = XmlEncoding::decoderFor(label);
        if (name.isEmpty())
            name = label;  // the wide forms (UTF-16, UTF-32) the XML reader leaves to the signature
        decoder = QStringDecoder(qPrintable(name));
    }
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringConverter::encodingForData(body).value_or(fallback));
    QString text = decoder.decode(body);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// The reply is a download address when it begins with "http" in any mix of ASCII upper and lower case.
// Nothing is trimmed first. Such an address can never be taken by aria2c for one of its options.
bool passesAddressTest(const QString& reply)
{
    if (reply.size() < 4)
        return false;
    const auto is = [&](int i, char16_t lower) { return reply[i] == QChar(lower) || reply[i] == QChar(lower - 32); };
    return is(0, u'h') && is(1, u't') && is(2, u't') && is(3, u'p');
}

// The start of a reply that is no address, as much as a message box can show: a server's error page can
// be many kilobytes long, and a box with all of it would reach past the screen and take seconds to lay out.
QString replyExcerpt(const QString& reply)
{
    constexpr qsizetype kMaxCharacters = 300;
    constexpr int kMaxLines = 15;
    QString excerpt = reply.left(kMaxCharacters);
    int lines = 1;
    for (qsizetype i = 0; i < excerpt.size(); ++i) {
        if (excerpt.at(i) == u'\n' && ++lines > kMaxLines) {
            excerpt.truncate(i);
            break;
        }
    }
    if (excerpt.size() == reply.size())
        return reply;
    if (!excerpt.isEmpty() && excerpt.back().isHighSurrogate())
        excerpt.chop(1);  // never half a character
    return excerpt + u'…';
}
} // namespace

UserControlSoftItem::UserControlSoftItem(QWidget* parent) : QWidget(parent)
{
    // One HTTP client per row, reused by every request of the row.
    webClient = new QNetworkAccessManager(this);
    webClient->setTransferTimeout(requestTimeoutMs);
    downloadUrl = QString();
    InitializeComponent();
}

UserControlSoftItem::~UserControlSoftItem()
{
    // Tasks outlive their rows: a row that goes without the page build's DisposeTask (the window closing)
    // must not stay subscribed either.
    DisposeTask();
}

void UserControlSoftItem::InitializeComponent()
{
    setObjectName(QStringLiteral("UserControlSoftItem"));
    resize(Dpi::scale(QSize(710, 37)));

    button1 = new ImageButton;
    button1->setObjectName(QStringLiteral("button1"));
    button1->setGeometry(Dpi::scale(QRect(673, 0, 37, 37)));

    label2 = new QLabel;
    label2->setObjectName(QStringLiteral("label2"));
    label2->setTextFormat(Qt::PlainText);
    label2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label2->setGeometry(Dpi::scale(QRect(570, 0, 93, 37)));
    label2->setText(QStringLiteral("label2"));

    label1 = new EllipsisLabel;
    label1->setObjectName(QStringLiteral("label1"));
    label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label1->setGeometry(Dpi::scale(QRect(0, 0, 560, 37)));
    label1->setText(QStringLiteral("label1"));

    for (QWidget* child : {static_cast<QWidget*>(button1), static_cast<QWidget*>(label2), static_cast<QWidget*>(label1)})
        Controls::add(this, child);
    Anchors::set(label1, kTopLeftRight);
    Anchors::set(label2, kTopRight);
    Anchors::set(button1, kTopRight);
}

void UserControlSoftItem::setFileSize(qint64 bytes)
{
    fileSize = bytes;
    label2->setText(SizeText::format(bytes));
}

void UserControlSoftItem::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The Load event: once, when the row is first shown.
    if (!loaded) {
        loaded = true;
        UserControlSoftItem_Load();
    }
}

void UserControlSoftItem::UserControlSoftItem_Load()
{
    if (button1->backgroundImage().isNull()) {
        button1->setBackgroundImage(Form1::downloadImage());
        connect(button1, &QPushButton::clicked, this, &UserControlSoftItem::Button1_Click);
    }
    // Default credentials: Qt's HTTP client answers NTLM and Negotiate challenges of servers and proxies
    // with the logged-on user's own credentials by itself, so there is nothing to hand it. Text is UTF-8.
    webClientEncoding = QStringConverter::Utf8;
}

void UserControlSoftItem::Button1_Click()
{
    if (isDownloading) {
        // The stopped run's final event switches the row back.
        if (DownloaddoNot10* task = Form1::downloaders.value(label1->text(), nullptr))
            task->Stop();
        return;
    }
    isDownloading = true;
    StartDownload();
}

void UserControlSoftItem::StartDownload()
{
    const QString taskKey = label1->text();
    button1->setBackgroundImage(Form1::pauseImage());

    if (downloadUrl.isEmpty()) {
        QString reply;
        bool rowGone = false;
        try {
            reply = RequestDownloadAddress(taskKey, &rowGone);
        } catch (const std::exception& e) {
            if (rowGone)
                return;
            ShowIdle();
            MessageBoxRouter::show(this, ExceptionText::messageOf(e), QStringLiteral("异常"), QMessageBox::Ok, QMessageBox::Warning);
            return;
        }
        if (rowGone)
            return;
        if (!passesAddressTest(reply)) {
            ShowIdle();
            MessageBoxRouter::show(this, QStringLiteral("返回值错误，请联系客服解决\r\n") + replyExcerpt(reply), QString(),
                                   QMessageBox::Ok, QMessageBox::Information);
            return;
        }
        downloadUrl = reply;
    }

    if (Form1::downloaders.contains(taskKey)) {
        // Registered already: restored at start-up, started from another row, or from this row before.
        DownloaddoNot10* task = Form1::downloaders.at(taskKey);
        if (!Tag.isValid()) {
            Tag = taskKey;
            Subscribe(task);
        }
        // A running task (started from the task panel or another row) is only followed.
        if (task->isIdle)
            task->Run(downloadUrl, QStringLiteral("DuvArov"), QString());
        return;
    }

    auto* task = new DownloaddoNot10;
    Form1::downloaders.insert(taskKey, task);
    TaskStorage::DownloadTaskInfo info;
    info.name = taskKey;
    info.url = downloadUrl;
    info.fileSize = fileSize;
    Form1::taskInfos.insert(taskKey, info);
    // Subscribed before Run: a run that ends at once raises its final event before Run returns.
    Subscribe(task);
    Tag = taskKey;
    task->Run(downloadUrl, QStringLiteral("DuvArov"), QString());
}

QString UserControlSoftItem::RequestDownloadAddress(const QString& taskKey, bool* rowGone)
{
    QNetworkRequest request(ScriptUrl::build());
    request.setRawHeader("User-Agent", "Zuva");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = "name=" + formEncode(taskKey);

    // The window is held until the server answers: it repaints and the network goes on, but the user's
    // input waits until the reply is in.
    QPointer<UserControlSoftItem> self(this);
    QNetworkReply* reply = webClient->post(request, body);
    QEventLoop wait;
    connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    connect(reply, &QObject::destroyed, &wait, &QEventLoop::quit);
    if (!reply->isFinished())
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    if (!self) {
        *rowGone = true;
        return {};
    }
    reply->deleteLater();
    // The wait also ends when the application quits; what has arrived by then is not an answer.
    const bool cutShort = !reply->isFinished();
    if (cutShort)
        reply->abort();
    const QNetworkReply::NetworkError error = reply->error();
    // The client's time-out reports itself as a cancelled operation, which tells the user nothing.
    if (!cutShort && (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)) {
        const int seconds = (webClient->transferTimeout() + 999) / 1000;
        throw ZuvaError(QStringLiteral("服务器在 %1 秒内没有回应，请稍后再试。").arg(seconds));
    }
    if (error != QNetworkReply::NoError)
        throw ZuvaError(reply->errorString());
    return replyText(reply->readAll(), reply->rawHeader("Content-Type"),
                     webClientEncoding);
}

void UserControlSoftItem::Subscribe(DownloaddoNot10* task)
{
    statusSubscription = task->add_OnStatusUpdated(
        [this](std::shared_ptr<const DownloaddoNot10::DownloadStatus> status) { DownloaddoNot10_OnStatusUpdated(*status); });
}

void UserControlSoftItem::DisposeTask()
{
    if (DownloaddoNot10* task = Form1::downloaders.value(label1->text(), nullptr)) {
        if (statusSubscription != 0)
            task->remove_OnStatusUpdated(statusSubscription);
        statusSubscription = 0;
    }
}

void UserControlSoftItem::DownloaddoNot10_OnStatusUpdated(const DownloaddoNot10::DownloadStatus& status)
{
    // Finished, or ended unfinished. A running snapshot never switches the row to the pause image: only
    // the row's own click does.
    if (status.progress == 100 || (status.isIdle && status.progress < 100))
        ShowIdle();
}

void UserControlSoftItem::ShowIdle()
{
    button1->setBackgroundImage(Form1::downloadImage());
    isDownloading = false;
}
