#pragma once
#include "CatalogDocument.h"
#include "OrderedMap.h"
#include "TaskStorage.h"

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QMetaObject>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <optional>

class AutoScrollPanel;
class CatalogueLoader;
class DownloaddoNot10;
class FlowPanel;
class QAbstractButton;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class UserControlDownloadItem;
class UserControlSoftItem;
class ZoomPictureBox;

// The main window: navigation column on the left, and the three big panels of which one is shown at a
// time (software library `panel2`, download tasks `panel1`, remote service `panel5`).
class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // ---- Shared state of the window: one copy per process, kept for the whole run, UI thread only. ----
    // Horizontal DPI of the window / 96; 0 until Form1_Load sets it, then fixed.
    static float dpiScale;
    // The catalogue: empty (not loaded) until the start-up fetch publishes it, read-only afterwards.
    static CatalogDocument catalogDoc;
    // Button images of the rows: decoded once from "Pause.png" / "download.png" and shared by every row
    // (compare with cacheKey()); never replaced.
    static const QImage& pauseImage();
    static const QImage& downloadImage();
    // Download tasks by task key, in the order of registration. Tasks are created with new and never
    // deleted: they must outlive the window so that their aria2c children go on running after it.
    static OrderedMap<QString, DownloaddoNot10*> downloaders;
    // What is known of each registered task for saving it (same keys as downloaders).
    static OrderedMap<QString, TaskStorage::DownloadTaskInfo> taskInfos;
    // Task keys that have been given a row in the download-task panel (the value is always true).
    static OrderedMap<QString, bool> listedTasks;

    // The bytes of the embedded resource "Zuva资源库." + name, read anew at every call. Throws ZuvaError
    // when the program holds no such resource.
    static QByteArray GetEmbeddedFile(const QString& name);
    // An embedded image decoded from GetEmbeddedFile(name); throws ZuvaError when it does not decode.
    static QImage LoadEmbeddedImage(const QString& name);

protected:
    void setVisible(bool visible) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void InitializeComponent();
    static void InitializeSharedState();

    void Form1_Load();
    void Form1_Shown();
    void Form1_Deactivate();
    void Form1_FormClosing();
    void pictureBox1_Click();
    void label22_Click();
    void pictureBox2_Click();
    void label13_Click();
    void pictureBox4_Click();
    void label1_Click();
    void comboBox3_SelectedIndexChanged();

    // Designer controls; each one's objectName is its field name.
    FlowPanel* flowLayoutPanel1 = nullptr;
    AutoScrollPanel* panel1 = nullptr;
    QWidget* panel2 = nullptr;
    AutoScrollPanel* panel3 = nullptr;
    QWidget* panel5 = nullptr;
    QLabel* label1 = nullptr;
    QLabel* label6 = nullptr;
    QLabel* label7 = nullptr;
    QLabel* label8 = nullptr;
    QLabel* label9 = nullptr;
    QLabel* label10 = nullptr;
    QLabel* label11 = nullptr;
    QLabel* label12 = nullptr;
    QLabel* label13 = nullptr;
    QLabel* label22 = nullptr;
    ZoomPictureBox* pictureBox1 = nullptr;
    ZoomPictureBox* pictureBox2 = nullptr;
    ZoomPictureBox* pictureBox4 = nullptr;
    QComboBox* comboBox3 = nullptr;
    QComboBox* comboBox4 = nullptr;

    QMetaObject::Connection comboBox3SelectedIndexChangedConnection;
    QSize m_minimumOuterSize;
    bool m_loaded = false;

    // Navigation and download-task panel
public:
    // The task restore of the start-up sequence: a row for each task saved in "tasks.dat" (skipping names that are listed or registered already, at most 100 rows), each with a new
    // idle task registered in the shared maps; then automatic scrolling of the panel on and one pump.
    void RestoreSavedTasks();

private:
    // A row is added at most this many times per restore and per listing pass.
    static constexpr int kRowsPerPass = 100;

    // A row for every registered task that has none yet, after the rows the panel holds (listing pass).
    void ListRegisteredTasks();
    // A new row for `task`, placed as row `rowIndex` of the panel with its anchors and background, its
    // members set (the progress clamped for the bar); not yet added to the panel.
    UserControlDownloadItem* CreateTaskRow(int rowIndex, const QString& name, qint64 fileSize, const QString& label,
                                           int progress, const QString& url, DownloaddoNot10* task) const;
    // After a row was added: the pump after every tenth row, then the next index. At the limit it shows
    // the row limit message and returns false: the pass ends.
    bool NextRowIndex(int& rowIndex);
    void ShowRowLimitMessage();
    // The looks of the navigation labels: the selected entry's and the others'.
    void SetHighlightedLook(QLabel* label) const;
    void SetNormalLook(QLabel* label) const;
    // "tasks.dat" as the closing writes it: beside the program, or in the user's data folder where the
    // program's folder is not writable (an installed client).
    static QString TaskFilePath();
    // "tasks.dat" as the restore reads it: the same file; a user who has none yet gets the one beside the
    // program.
    static QString SavedTaskFilePath();

    // The records of "tasks.dat" that a restore under way has not reached yet. The window can be closed
    // in one of its pumps; the closing then writes these after the rows, so that they are not lost.
    QList<TaskStorage::DownloadTaskInfo> unrestoredTasks;

    // Customer-service panel, QR popups, QQ chat
public:
    // Rounded drawing. Sizes and radii are pixels, used as given (never multiplied by dpiScale); the radius
    // is the side of the corner squares, so the visible corner radius is half of it.
    // A plain panel of the given size, white, that paints itself as an anti-aliased rounded rectangle in
    // its current background colour (Controls::setBackColor) over its parent's background.
    QWidget* CreateRoundedPanel(int width, int height, int radius);
    // A hard-edged clip region of the control's current size with rounded corners (the region outline).
    QRegion GetRoundRegion(QWidget* control, int radius);
    // A flat push button painted as a rounded rectangle with its text centred (bold 12-point "微软雅黑",
    // white, or dark on a light base colour), turning its hover colour under the pointer and after a
    // release, its pressed colour while a mouse button is down, and its base colour when the pointer
    // leaves or it loses the focus. Location, parent and click handler are the caller's.
    static QPushButton* CreateColorButton(const QString& text, const QColor& baseColor, int width, int height,
                                          int radius);
    // Channel arithmetic in single precision, truncated; the results are opaque.
    static QColor BlendColor(const QColor& c1, const QColor& c2, float t);
    static QColor BrightenColor(const QColor& c, float amount);
    static QColor DarkenColor(const QColor& c, float amount);
    // The two outlines: four quarter arcs in radius × radius squares at the corners, joined by straight
    // edges. The painted one spans 0 to width − 1 and 0 to height − 1 (what the panels and buttons fill),
    // the region one 0 to width and 0 to height.
    static QPainterPath PaintedOutline(int width, int height, int radius);
    static QPainterPath RegionOutline(int width, int height, int radius);

    // Builds the customer-service content of panel5 once, for its current width and dpiScale.
    void InitializeControls();
    // Adds the two hidden QR popups in front of panel5's content; a click on either hides both.
    void InitQRPopup();
    void HideQRPopup();

    // The install folder of a Tencent product as the registry gives it below HKEY_LOCAL_MACHINE
    // ("SOFTWARE\WOW6432Node\Tencent\" + product, then "SOFTWARE\Tencent\" + product, value "Install"),
    // trailing separators removed; empty when neither key holds a usable text. Registry failures throw.
    static QString GetTencentInstallDir(const QString& product);
    // Clears the clipboard and puts the support contact number on it as text.
    static void CopySupportNumber();
    // Runs `work` on the thread of the application's windows (the UI thread) and waits for it; on that
    // thread itself it runs at once.
    static void InvokeOnFirstOpenWindow(const std::function<void()>& work);

private:
    void onlineCard_Paint();
    void qqChatButton_Click();
    void wechatButton_Click();
    void remoteProgressBar_SizeChanged();
    void remoteToolButton_Click();
    void paidSupportButton_Click();
    void paintQRCaption(ZoomPictureBox* popup, const QString& label, int offsetFromBottom);

    QWidget* onlineCard = nullptr;
    QProgressBar* remoteProgressBar = nullptr;
    ZoomPictureBox* wechatQrPopup = nullptr;
    ZoomPictureBox* qqQrPopup = nullptr;

    // Start-up sequence, package list, categories and paging
signals:
    // Raised once when the start-up sequence has ended, however it ended (a message, a failure, or done).
    void startupSequenceEnded();

private:
    void Form1_ShownAfterCatalogue(const QFuture<void>& fetch);
    void CreateCategoryButtons();
    void ShowFirstPage();
    void FillPageListAtStartup();
    void CheckForUpdate();
    void CategoryButton_CheckedChanged(const QString& category, bool checked);
    void SwitchToCategory(const QString& category);
    void ComboBox4_SelectedIndexChanged();
    void AttachPageHandler();
    void DetachPageHandler();
    // Adds the page numbers 1 to N of currentSort at the page size now selected.
    void AddPageNumbers();
    int PageSize() const;
    // Destroys every package row (each unsubscribed from its task first). Any page build still under way
    // stops at its next pump: the returned generation is the one a new build owns.
    quint64 ReleasePackageRows();
    UserControlSoftItem* MakePackageRow(const CatalogDocument::Item& item, int index);

    // The selected category; no value until start-up has made the first category button.
    std::optional<QString> currentSort;
    CatalogueLoader* catalogueLoader = nullptr;
    QMetaObject::Connection comboBox4SelectedIndexChangedConnection;
    // Start-up has filled the page list (step 9); before that, category switches and page-size changes
    // leave the page list to it.
    bool pageListReady = false;
    // The page size the first page was built with.
    int firstPageSize = 0;
    quint64 pageBuildGeneration = 0;
};
