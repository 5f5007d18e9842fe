#pragma once
#include "CatalogDocument.h"
#include "OrderedMap.h"
#include "TaskStorage.h"

#include <QFuture>

#include <QImage>
#include <QMetaObject>
#include <QWidget>

#include <optional>

class AutoScrollPanel;
class CatalogueLoader;
class DownloaddoNot10;
class FlowPanel;
class QAbstractButton;
class QComboBox;
class QLabel;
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
