// The start-up sequence after the first show: service panel, catalogue fetch, server message, first page,
// task restore and the update offer.
#include "Form1.h"

#include "CatalogueLoader.h"
#include "ExceptionText.h"
#include "MessageBoxRouter.h"
#include "ShellOpen.h"
#include "ZuvaConfig.h"
#include "ZuvaError.h"

#include <QFutureWatcher>
#include <QLabel>

#include <exception>

void Form1::Form1_Shown()
{
    // 1. The library entry gets the navigation's highlight.
    SetHighlightedLook(label22);
    // 2. and 3. The customer-service content of the remote-service panel, then its QR popups.
    InitializeControls();
    InitQRPopup();

    // 4. The catalogue, fetched while the window goes on; the rest runs when it is in.
    try {
        if (!catalogueLoader)
            catalogueLoader = new CatalogueLoader(this);
        auto* fetched = new QFutureWatcher<void>(this);
        connect(fetched, &QFutureWatcherBase::finished, this, [this, fetched] {
            fetched->deleteLater();
            Form1_ShownAfterCatalogue(fetched->future());
        });
        fetched->setFuture(catalogueLoader->LoadCatalogue(catalogDoc));
    } catch (const std::exception& e) {
        MessageBoxRouter::show(this, ExceptionText::messageOf(e), QString(), QMessageBox::Ok, QMessageBox::Critical);
        emit startupSequenceEnded();
    }
}

void Form1::Form1_ShownAfterCatalogue(const QFuture<void>& fetch)
{
    // However the sequence ends, also by a failure on its way to the last-chance handler.
    struct Ended {
        Form1* window;
        ~Ended()
        {
            try {
                emit window->startupSequenceEnded();
            } catch (...) {
                // Nothing may escape while a failure unwinds.
            }
        }
    } ended{this};

    // One catch covers the fetch and the server message; a failure anywhere after it goes on to the
    // last-chance handler of the UI thread.
    try {
        QFuture<void>(fetch).waitForFinished();  // rethrows the fetch's failure
        // 5. A server message ends start-up.
        const QString message = catalogDoc.serverMessage();
        if (!message.isEmpty()) {
            MessageBoxRouter::show(nullptr, message, QStringLiteral("提示"), QMessageBox::Ok, QMessageBox::Warning);
            return;
        }
    } catch (const std::exception& e) {
        MessageBoxRouter::show(this, ExceptionText::messageOf(e), QString(), QMessageBox::Ok, QMessageBox::Critical);
        return;
    }

    CreateCategoryButtons();  // 6
    ShowFirstPage();          // 7 and 8
    FillPageListAtStartup();  // 9
    RestoreSavedTasks();      // 10
    CheckForUpdate();         // 11
}

void Form1::CheckForUpdate()
{
    const QString ownVersion = QString::fromLatin1(zuva::config::productVersion);
    const std::optional<CatalogDocument::UpdateOffer> offer = catalogDoc.updateOfferFor(ownVersion);
    if (!offer)
        return;
    const QString text = QStringLiteral("找到新的版本：") + offer->versionText + QStringLiteral("\n当前版本：")
                       + ownVersion + QStringLiteral("\n请问是否打开下载网站？");
    if (MessageBoxRouter::show(this, text, QStringLiteral("更新提醒"), QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Information)
        != QMessageBox::Yes)
        return;
    if (!offer->url)
        return;
    // The address comes from the network and the client runs elevated: the shell gets web addresses only,
    // never a program, a file or a share it would start.
    const QUrl address(*offer->url, QUrl::TolerantMode);
    const QString scheme = address.scheme();
    if (!address.isValid() || (scheme != u"http" && scheme != u"https") || address.host().isEmpty())
        return;
    if (!ShellOpen::open(address))
        throw ZuvaError(QStringLiteral("无法打开下载网站“%1”。").arg(*offer->url));
}
