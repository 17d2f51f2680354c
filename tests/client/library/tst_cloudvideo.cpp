// The cloud-video rows, their download and delete dialogs and the cloud-video tab of the library page,
// offscreen against the local web services as the demo teacher. Downloads come from a test HTTP server
// (whose names keep their case) into a real folder; modal dialogs are answered by the test.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "../downloaders/localhttpserver.h"
#include "clienttestmain.h"
#include "common/filepicker.h"
#include "common/pathsettings.h"
#include "localwebserver.h"
#include "modalwait.h"
#include "roomlist/deletevideodialog.h"
#include "roomlist/downfinishdialog.h"
#include "roomlist/downvideodialog.h"
#include "roomlist/ovvideoitem.h"
#include "roomlist/pagecourseware.h"
#include "roomlist/uploadvideodialog.h"
#include "stylepictures.h"
#include "wapper/apiwrapper.h"

namespace {

// An upper limit only: the waits end as soon as their condition holds, so a generous value costs
// time just when something fails.
const int kReplyLimitMs = 30000;
const QByteArray kClipBytes("cloud video bytes\n");

// Searches all levels below the parent. A missing name is logged before null is returned, so the
// log tells which child it was when the caller then uses the pointer.
template <class T>
T* child(QObject* parent, const char* name) {
    T* found = parent->findChild<T*>(name);
    if (!found) qWarning() << "no child" << name;
    return found;
}

// resize() sets the length without writing the content, so even the 100 MiB file of the size test
// is made quickly.
bool makeFile(const QString& path, qint64 size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

QString labelText(QWidget* row, const char* name) { return child<QLabel>(row, name)->text(); }

// The event is delivered at once and without a real mouse, so the row has reacted by the time this
// returns.
void sendHover(QWidget* row, QEvent::Type type) {
    QEvent event(type);
    QApplication::sendEvent(row, &event);
}

// isHidden() asks for the button's own flag, not whether it is on the screen, so this also works
// in a row that was not shown. It is not the opposite of actionsHidden: with only some buttons
// hidden both give false.
bool actionsShown(OvVideoItem& row) {
    bool all = true;
    for (const char* name : {"ButtonPlay", "ButtonDown", "ButtonDelete"})
        all &= !child<QWidget>(&row, name)->isHidden();
    return all;
}

bool actionsHidden(OvVideoItem& row) {
    bool all = true;
    for (const char* name : {"ButtonPlay", "ButtonDown", "ButtonDelete"}) all &= child<QWidget>(&row, name)->isHidden();
    return all;
}

QList<OvVideoItem*> videoRows(PageCourseware& page) {
    QList<OvVideoItem*> rows;
    auto* list = child<QListWidget>(&page, "listWidgetVideo");
    // The rows come in list order. An entry whose widget is of another type would appear as null.
    for (int i = 0; i < list->count(); ++i) rows << qobject_cast<OvVideoItem*>(list->itemWidget(list->item(i)));
    return rows;
}

// Gives the first row with that name, or null, so tests that look a row up this way use names of
// their own.
OvVideoItem* rowNamed(PageCourseware& page, const QString& name) {
    for (OvVideoItem* row : videoRows(page))
        if (labelText(row, "labelName") == name) return row;
    return nullptr;
}

}  // namespace

class TestCloudVideo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void rowSizeText_data();
    void rowSizeText();
    void rowIcon_data();
    void rowIcon();
    void checkedRowKeepsItsButtons();
    void singleAndBatchDownloadsAreIndependent();
    void serverNameStaysInTheDownloadFolder();
    void selectAllOverAnEmptyList();
    void buttonsStayUntilTheLastRowIsUnchecked();
    void batchDeleteSendsTheJoinedIds();
    void listReplyClosesTheRowsWindows_data();
    void listReplyClosesTheRowsWindows();
    // The upload dialog.
    void uploadSizeLimit_data();
    void uploadSizeLimit();
    void secondPickRestartsTheBar();
    void saveWaitsForTheWholeFile_data();
    void saveWaitsForTheWholeFile();

private:
    // Makes the file and has the next file dialog answer with it.
    QString pickedFile(uploadVideoDialog& dialog, const QString& name, qint64 size);
    // The server runs for the whole class and its counts keep growing, so tests take the count
    // beforehand and compare the difference.
    int journal(const QString& call) const { return m_server.journalCount(call); }
    // The page showing the cloud-video tab with its reply in, after the new page's three courseware
    // replies (`wares`, made before the page), which would bring the courseware tab back.
    bool showVideoTab(PageCourseware& page, QSignalSpy& wares);
    // A new PathSettings is made for each call, so the list follows the course folder that init()
    // has just stored.
    QStringList downloads() const { return QDir(PathSettings().downloadDir()).entryList(QDir::Files, QDir::Name); }

    LocalWebServer m_server;
    LocalHttpServer m_http;
    QTemporaryDir m_folder;
};

void TestCloudVideo::initTestCase() {
    QVERIFY(m_folder.isValid());
    // Each path gets the same bytes, so file names on disk depend on the row's data and address
    // and not on the server.
    m_http.routes().Get("/(.*)", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kClipBytes.toStdString(), "video/mp4");
    });
    QVERIFY(m_http.start());
    QString error;
    QVERIFY2(m_server.start(error), qPrintable(error));
    m_server.configureClient();
    // The spy is made before the call, so the reply cannot slip past it. The tests below rely on
    // this one login.
    QSignalSpy result(ApiWrapper::instance(), &ApiWrapper::loginResult);
    ApiWrapper::instance()->clientLogin("teacher1", "orvaneTeach1");
    QVERIFY(result.wait(kReplyLimitMs));
    QVERIFY2(result.first().first().toBool(), qPrintable(result.first().value(1).toString()));
}

void TestCloudVideo::cleanupTestCase() {
    m_http.stop();
    m_server.stop();
}

void TestCloudVideo::init() {
    // The folder is emptied before each test and data row, because download counts and the
    // numbering of second copies depend on what is already there. The folder itself goes too and
    // has to be made again.
    QDir(m_folder.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder.path()));
    PathSettings().setCourseDir(m_folder.filePath("course"));
}

// Runs after a failed test as well, so neither web faults nor a prepared file answer reach the
// next one.
void TestCloudVideo::cleanup() {
    m_server.clearWebFaults();
    FilePicker::setAnswerer(FilePicker::Answerer());
}

QString TestCloudVideo::pickedFile(uploadVideoDialog& dialog, const QString& name, qint64 size) {
    const QString path = m_folder.filePath(name);
    if (!makeFile(path, size)) return QString();
    // The answerer stays set after this function returns, so it holds a copy of the path and not a
    // reference.
    FilePicker::setAnswerer([path](const FilePicker::Request&) { return path; });
    // The signal runs the dialog's own picking code, and tests look at its result right after this
    // returns. The upload itself goes on in the background.
    emit dialog.showfileDlg();
    return path;
}

bool TestCloudVideo::showVideoTab(PageCourseware& page, QSignalSpy& wares) {
    // Counts the replies since the spy was made. When a test calls this a second time for the same
    // page, three are already in and the wait ends at once.
    if (!QTest::qWaitFor([&] { return wares.count() >= 3; }, kReplyLimitMs)) return false;
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::VideoListReady);
    // The click asks for the list, so the spy on its reply has to exist before it.
    child<QToolButton>(&page, "btnNoOrder")->click();
    return replies.wait(kReplyLimitMs) &&
           child<QWidget>(&page, "stackedWidget")->findChild<QWidget*>("pageVideo")->isVisibleTo(&page);
}

// ---- Rows ----

void TestCloudVideo::rowSizeText_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("1023") << 1023 << "1023B";
    QTest::newRow("1024") << 1024 << "1K";
    // 1048575 / 1024 is just under 1024 and is cut to 1023, not rounded up; one byte more changes
    // the unit to M.
    QTest::newRow("1048575") << 1048575 << "1023K";
    QTest::newRow("1048576") << 1048576 << "1M";
}

void TestCloudVideo::rowSizeText() {
    QFETCH(int, size);
    QFETCH(QString, text);
    OvVideoItem row;
    row.setData({{"video_name", "Clip"}, {"video_url", "http://h/a.mp4"}, {"video_size", size}, {"addtime", 0}});
    QCOMPARE(labelText(&row, "labelSize"), text);
    QCOMPARE(labelText(&row, "labelName"), QString("Clip"));
    // The expected date takes the same way through local time, so the test holds in any time zone.
    QCOMPARE(labelText(&row, "labelDate"), QDateTime::fromSecsSinceEpoch(0).toLocalTime().toString("yyyy-MM-dd hh:mm"));
}

void TestCloudVideo::rowIcon_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("picture");
    QTest::newRow("avi") << "http://h/v/a.avi"
                         << ":/img/img/avi.png";
    // Only what follows the last dot counts, so "a.b.mp4" is an mp4.
    QTest::newRow("mp4") << "http://h/v/a.b.mp4"
                         << ":/img/img/mp4.png";
    QTest::newRow("flv") << "http://h/v/a.flv"
                         << ":/img/img/flv.png";
    QTest::newRow("mkv") << "http://h/v/a.mkv"
                         << ":/img/img/mkv.png";
    // The suffix is compared with its case, so MP4 gets no picture.
    QTest::newRow("MP4") << "http://h/v/a.MP4"
                         << "";
    // The dot belongs to a folder of the address and not to the file name, so there is no suffix.
    QTest::newRow("none") << "http://h/v.mp4/a"
                          << "";
}

void TestCloudVideo::rowIcon() {
    QFETCH(QString, url);
    QFETCH(QString, picture);
    OvVideoItem row;
    row.setData({{"video_name", "Clip"}, {"video_url", url}});
    auto* icon = child<QLabel>(&row, "labelIcon");
    QCOMPARE(icon->property("picture").toString(), picture);
    // Also loads the picture in effect: a resource name that is right but leads to no image would
    // fail here.
    QCOMPARE(icon->pixmap(Qt::ReturnByValue).isNull(), picture.isEmpty());
}

// Hover shows the three buttons only while the row is not checked; setCheckBox never reports.
void TestCloudVideo::checkedRowKeepsItsButtons() {
    OvVideoItem row;
    row.setData({{"video_name", "Clip"}, {"video_url", "http://h/a.mp4"}, {"v_id", "7"}});
    row.show();
    QSignalSpy checks(&row, &OvVideoItem::updateCheck);
    QVERIFY(actionsHidden(row));
    sendHover(&row, QEvent::Enter);
    QVERIFY(actionsShown(row));
    auto* box = child<QCheckBox>(&row, "checkBox");
    // Clicked while the row is hovered, as a user would do it. A click reports through
    // updateCheck.
    box->click();
    QCOMPARE(checks.count(), 1);
    QVERIFY(row.GetCheckState());
    QCOMPARE(child<QWidget>(&row, "OvVideoItemBg")->styleSheet(), QString("background-color:rgb(217,217,217)"));
    QCOMPARE(child<QWidget>(&row, "ButtonPlay")->styleSheet(),
             QString("border-image:url(:/arrow/arrow/icon_video.png)"));
    // The row is checked, so the mouse leaving it must not hide the buttons.
    sendHover(&row, QEvent::Leave);
    QVERIFY(actionsShown(row));
    box->click();
    QCOMPARE(checks.count(), 2);
    // Unchecking alone hides nothing, as the mouse may still be over the row; the next Leave does
    // that.
    QVERIFY(actionsShown(row));
    sendHover(&row, QEvent::Leave);
    QVERIFY(actionsHidden(row));
    QCOMPARE(missingStylePictures(&row), QStringList());
    QCOMPARE(child<QWidget>(&row, "ButtonPlay")->styleSheet(),
             QString("border-image:url(:/arrow/arrow/icon_play_nor.png)"));

    // Set from code and without hovering, this shows the buttons as well.
    row.setCheckBox(true);
    QCOMPARE(missingStylePictures(&row), QStringList());
    QVERIFY(row.GetCheckState());
    QVERIFY(actionsShown(row));
    sendHover(&row, QEvent::Leave);
    QVERIFY(actionsShown(row));
    row.setCheckBox(false);
    // Unlike a click, setCheckBox(false) hides the buttons at once, without waiting for a Leave.
    QVERIFY(actionsHidden(row));
    // Still the two reports from the clicks. A page that sets many rows this way gets no flood of
    // signals.
    QCOMPARE(checks.count(), 2);
}

// The dialog's download and the row's batch download each save once; the second copy is numbered;
// the upper-case suffix is kept.
void TestCloudVideo::singleAndBatchDownloadsAreIndependent() {
    OvVideoItem row(nullptr, DownFinishDialog::Timings{50});
    row.setData({{"video_name", "Clip"}, {"video_url", m_http.url("/v/Clip.MP4")}, {"v_id", "7"}});
    QStringList notices;
    // The notice goes away by itself, so a short timer looks for it again and again and notes each
    // text once. Timers also fire inside the event loop of a modal dialog.
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        if (auto* notice = qobject_cast<DownFinishDialog*>(QApplication::activeModalWidget())) {
            const QString text = child<QLabel>(notice, "labelName")->text();
            if (!notices.contains(text)) notices << text;
        }
    });
    watch.start(5);
    auto confirm = [&] {
        // Has to be arranged before the click, because the click returns only after the modal
        // dialog has closed.
        whenModalShown([](QWidget* dialog) {
            QCOMPARE(dialog->objectName(), QString("DownVideoDialog"));
            QCOMPARE(labelText(dialog, "labelHint"), QString::fromUtf8("确定下载所选文件吗？"));
            child<QToolButton>(dialog, "ButtonOk")->click();
        });
        child<QPushButton>(&row, "ButtonDown")->click();
    };
    confirm();
    // A single download leaves the flag false; the page's batch download sets it to true.
    QVERIFY(!row.downDialog()->flag());
    // Both conditions are needed: the file is saved before the notice has gone.
    QTRY_VERIFY_WITH_TIMEOUT(row.downDialog()->isDownloaded() && !QApplication::activeModalWidget(), kReplyLimitMs);
    QCOMPARE(downloads(), QStringList{"Clip.MP4"});
    QCOMPARE(notices, QStringList{QString::fromUtf8("Clip.MP4 下载成功")});
    // The dialog's download does not count for the row, which keeps its own state, so the batch
    // below really downloads.
    QVERIFY(!row.isDownloaded());

    row.BatchDown();
    QTRY_VERIFY_WITH_TIMEOUT(row.isDownloaded() && !QApplication::activeModalWidget(), kReplyLimitMs);
    // The number goes before the suffix. In name order "(" sorts before ".", so the numbered copy
    // comes first.
    QCOMPARE(downloads(), (QStringList{"Clip(1).MP4", "Clip.MP4"}));
    QFile saved(PathSettings().downloadDir() + "/Clip(1).MP4");
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), kClipBytes);

    // Both saved: neither asks again.
    const int hits = m_http.hits("/v/Clip.MP4");
    row.BatchDown();
    confirm();
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), kReplyLimitMs);
    // Leaves time for an unwanted request to reach the server before the hits are compared.
    QTest::qWait(100);
    QCOMPARE(m_http.hits("/v/Clip.MP4"), hits);
    QCOMPARE(downloads().size(), 2);
}

void TestCloudVideo::serverNameStaysInTheDownloadFolder() {
    OvVideoItem row(nullptr, DownFinishDialog::Timings{50});
    // Taken literally, the name would climb from course/download to the temporary folder itself
    // and land there as x.mp4.
    row.setData({{"video_name", "../../x"}, {"video_url", m_http.url("/v/x.mp4")}});
    row.BatchDown();
    QTRY_VERIFY_WITH_TIMEOUT(row.isDownloaded() && !QApplication::activeModalWidget(), kReplyLimitMs);
    QCOMPARE(downloads().size(), 1);
    // Only the end of the name is checked; how the leading "../../" is replaced is left open.
    QVERIFY(downloads().first().endsWith("x.mp4"));
    // The temporary folder may hold the course folder but no file directly.
    QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files), QStringList());
    QVERIFY(!QFile::exists(QDir(PathSettings().downloadDir()).absoluteFilePath("../../x.mp4")));
}

// ---- The page's cloud-video tab ----

void TestCloudVideo::selectAllOverAnEmptyList() {
    QSignalSpy wares(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    PageCourseware page;
    QVERIFY(showVideoTab(page, wares));
    // Calls the page's slot directly with no rows, which replaces whatever list the server sent.
    page.onUpdateVideoList(QString(), QVariantList());
    auto* all = child<QCheckBox>(&page, "checkBoxAll");
    auto* remove = child<QPushButton>(&page, "ButtonDeleteAll");
    auto* down = child<QPushButton>(&page, "ButtonDown1");
    QVERIFY(!remove->isEnabled() && !down->isEnabled());
    all->click();
    // The buttons follow the select-all box here, even though there is no row to select.
    QVERIFY(remove->isEnabled() && down->isEnabled());
    // Nothing checked: delete does nothing, download opens its dialog in batch mode.
    remove->click();
    // The click has already returned, so a delete dialog would have had to be open by now.
    QVERIFY(!QApplication::activeModalWidget());
    bool batch = false;
    whenModalShown([&](QWidget* dialog) {
        // Runs inside the click below, so the captured locals are still alive. The flag is read
        // while the dialog is open.
        batch = qobject_cast<DownVideoDialog*>(dialog) && page.downVideoDialog()->flag();
        child<QToolButton>(dialog, "ButtonOk")->click();
    });
    down->click();
    QVERIFY(batch);
}

void TestCloudVideo::buttonsStayUntilTheLastRowIsUnchecked() {
    QSignalSpy wares(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    PageCourseware page;
    QVERIFY(showVideoTab(page, wares));
    const QList<OvVideoItem*> rows = videoRows(page);
    // With fewer than two rows, "still enabled after the first uncheck" would not be tested.
    QVERIFY(rows.size() >= 2);
    auto* all = child<QCheckBox>(&page, "checkBoxAll");
    auto* remove = child<QPushButton>(&page, "ButtonDeleteAll");
    all->click();
    for (OvVideoItem* row : rows) QVERIFY(row->GetCheckState());
    for (int i = 0; i < rows.size(); ++i) {
        // Checked before each uncheck: with three rows the button must survive the first two
        // clicks and go off with the third.
        QVERIFY(remove->isEnabled());
        child<QCheckBox>(rows[i], "checkBox")->click();
    }
    QVERIFY(!remove->isEnabled());
    // Unchecking rows by hand does not carry back to the select-all box.
    QVERIFY(all->isChecked());
    // Every reply unchecks the select-all box.
    all->click();
    // The box was still checked, so the first click clears it and this one selects all rows again,
    // which brings the buttons back.
    all->click();
    QVERIFY(all->isChecked() && remove->isEnabled());
    QVERIFY(showVideoTab(page, wares));
    QVERIFY(!all->isChecked());
    QVERIFY(!remove->isEnabled());
}

void TestCloudVideo::batchDeleteSendsTheJoinedIds() {
    QSignalSpy added(ApiWrapper::instance(), &ApiWrapper::VideoAddFinished);
    for (const char* name : {"Doomed one", "Doomed two"}) {
        ApiWrapper::instance()->callAddVideoCourseware(name, m_http.url("/v/doomed.mp4"), 10);
        // Each addition is waited for before the next is sent, so both exist when the page asks
        // for its list.
        QVERIFY(added.wait(kReplyLimitMs));
    }
    QSignalSpy wares(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    PageCourseware page;
    QVERIFY(showVideoTab(page, wares));
    const int total = videoRows(page).size();
    QStringList ids;
    for (const char* name : {"Doomed one", "Doomed two"}) {
        OvVideoItem* row = rowNamed(page, name);
        QVERIFY(row);
        child<QCheckBox>(row, "checkBox")->click();
    }
    // Made after the tab has its list, so it sees only the reply that follows the deletion.
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::VideoListReady);
    const int deletes = journal("zuva_courseware/video_del");
    whenModalShown([](QWidget* dialog) {
        QCOMPARE(labelText(dialog, "labelHint"), QString::fromUtf8("确定删除选择的视频吗？"));
        QCOMPARE(labelText(dialog, "labelTitle"), QString::fromUtf8("删除视频"));
        child<QToolButton>(dialog, "ButtonOk")->click();
    });
    child<QPushButton>(&page, "ButtonDeleteAll")->click();
    // Waits first for the server to have received the deletion and then for the page's new list.
    QVERIFY(QTest::qWaitFor([&] { return journal("zuva_courseware/video_del") > deletes; }, kReplyLimitMs));
    QVERIFY(replies.wait(kReplyLimitMs));
    const QStringList sent = m_server.lastParams("zuva_courseware/video_del").value("v_id").toString().split(',');
    QCOMPARE(sent.size(), 2);
    // The dialog holds the same ids in the same order as the request, joined by a comma.
    QCOMPARE(page.deleteVideoDialog()->videoId(), sent.join(','));
    QCOMPARE(videoRows(page).size(), total - 2);
    QVERIFY(!rowNamed(page, "Doomed one") && !rowNamed(page, "Doomed two"));
}

void TestCloudVideo::listReplyClosesTheRowsWindows_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("delete") << "ButtonDelete";
    QTest::newRow("download") << "ButtonDown";
    QTest::newRow("preview") << "ButtonPlay";
}

// A reply rebuilding the list while a row's window is up closes the window; the row goes afterwards.
void TestCloudVideo::listReplyClosesTheRowsWindows() {
    QFETCH(QString, button);
    QSignalSpy wares(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    PageCourseware page;
    QVERIFY(showVideoTab(page, wares));
    // A QPointer turns null when the row is deleted, which the end of the test waits for.
    QPointer<OvVideoItem> row = videoRows(page).value(0);
    QVERIFY(row);
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::VideoListReady);
    QString shown;
    whenModalShown([&](QWidget* dialog) {
        shown = dialog->objectName();
        // Asks for a new list from inside the open window, so the reply arrives while the row's
        // own code is still running.
        ApiWrapper::instance()->callVideoList(30);
    });
    child<QPushButton>(row, qPrintable(button))->click();
    // The click has returned, so the window is closed, and exactly one list has come in meanwhile.
    // Nothing else here closes it.
    QCOMPARE(replies.count(), 1);
    QVERIFY(!shown.isEmpty() && shown != "PageCourseware");
    QVERIFY(!QApplication::activeModalWidget());
    // The row may not be deleted while its click handler is still on the stack; it goes once the
    // event loop runs again.
    QTRY_VERIFY_WITH_TIMEOUT(!row, kReplyLimitMs);
    QVERIFY(!videoRows(page).isEmpty());
}

// ---- The upload dialog ----

void TestCloudVideo::uploadSizeLimit_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");
    // 100 * 1024 * 1024 is 104857600 bytes. The limit itself is accepted and the next byte is not.
    QTest::newRow("100 MiB") << qint64(104857600) << true;
    QTest::newRow("one byte more") << qint64(104857601) << false;
}

void TestCloudVideo::uploadSizeLimit() {
    QFETCH(qint64, size);
    QFETCH(bool, accepted);
    uploadVideoDialog dialog;
    dialog.initUI();
    const int asks = journal("zuva_courseware/video_upload");
    QSignalSpy finished(ApiWrapper::instance(), &ApiWrapper::uploadFinished);
    QStringList boxTexts;
    if (!accepted) {
        // The message box blocks inside pickedFile, so its answer has to be ready beforehand. It
        // is set up only where a box is expected.
        whenModalShown([&](QWidget* box) {
            for (QLabel* label : box->findChildren<QLabel*>()) boxTexts << label->text();
            qobject_cast<QDialog*>(box)->reject();
        });
    }
    const QString path = pickedFile(dialog, "big.mp4", size);
    QVERIFY(!path.isEmpty());
    if (accepted) {
        QCOMPARE(dialog.filePath(), path);
        QTRY_COMPARE_WITH_TIMEOUT(journal("zuva_courseware/video_upload"), asks + 1, kReplyLimitMs);
        QCOMPARE(m_server.lastParams("zuva_courseware/video_upload").value("file_type").toString(), QString("mp4"));
        // The bar counts in bytes, so its maximum is the file size.
        QCOMPARE(child<QProgressBar>(&dialog, "progressBar")->maximum(), int(size));
        QVERIFY(finished.wait(kReplyLimitMs * 2));
        QCOMPARE(dialog.progressText(), QString("100%"));
    } else {
        QVERIFY2(boxTexts.contains(QString::fromUtf8("请选择小于100M的视频")), qPrintable(boxTexts.join('|')));
        QVERIFY(dialog.filePath().isEmpty());
        QVERIFY(child<QLineEdit>(&dialog, "lineEditPath")->text().isEmpty());
        // The size is checked before the server is asked, so a refused file causes no request.
        QCOMPARE(journal("zuva_courseware/video_upload"), asks);
    }
}

// The first file's reports no longer reach the dialog once a second one is picked.
void TestCloudVideo::secondPickRestartsTheBar() {
    uploadVideoDialog dialog;
    dialog.initUI();
    QSignalSpy finished(ApiWrapper::instance(), &ApiWrapper::uploadFinished);
    // 8 << 20 is 8388608 bytes. pickedFile does not wait for the upload, so the second file is
    // picked without waiting for the first to finish.
    const QString first = pickedFile(dialog, "first.mp4", 8 << 20);
    auto* bar = child<QProgressBar>(&dialog, "progressBar");
    QCOMPARE(bar->maximum(), 8 << 20);
    const QString second = pickedFile(dialog, "second.flv", 2048);
    QCOMPARE(bar->maximum(), 2048);
    QCOMPARE(bar->value(), 0);
    // The first upload is not called off; both report in the end, in either order.
    QVERIFY(QTest::qWaitFor([&] { return finished.count() == 2; }, kReplyLimitMs));
    QString secondUrl;
    for (const QList<QVariant>& report : finished)
        if (report.first().toString() == second) secondUrl = report.at(1).toString();
    QVERIFY(!secondUrl.isEmpty());
    // Even if the first file finishes later, its address must not replace that of the second.
    QCOMPARE(dialog.fileUrl(), secondUrl);
    QCOMPARE(bar->value(), 2048);
    QVERIFY(first != second);
}

void TestCloudVideo::saveWaitsForTheWholeFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("name");
    // Only the last suffix is removed, so the inner dots stay in the name.
    QTest::newRow("dots") << "a.b.c.mp4" << qint64(4096) << "a.b.c";
    // An upload of no bytes has no progress to count, but must still end at 100% and allow saving.
    QTest::newRow("empty") << "empty.mp4" << qint64(0) << "empty";
}

void TestCloudVideo::saveWaitsForTheWholeFile() {
    QFETCH(QString, file);
    QFETCH(qint64, size);
    QFETCH(QString, name);
    uploadVideoDialog dialog;
    dialog.initUI();
    // Shown without exec(), so the test keeps control while the dialog is open.
    dialog.show();
    QSignalSpy finished(ApiWrapper::instance(), &ApiWrapper::uploadFinished);
    QSignalSpy added(ApiWrapper::instance(), &ApiWrapper::VideoAddFinished);
    const int adds = journal("zuva_courseware/video_add");
    pickedFile(dialog, file, size);
    // The field shows the full file name; the suffix is dropped only in the request checked below.
    QCOMPARE(child<QLineEdit>(&dialog, "lineEditName")->text(), file);
    auto* save = child<QToolButton>(&dialog, "ButtonUpload");
    save->click();
    // The upload has not finished at this point, so the click on save must leave the dialog open.
    QVERIFY(dialog.isVisible());
    QVERIFY(finished.wait(kReplyLimitMs));
    QCOMPARE(dialog.progressText(), QString("100%"));
    // Announced before the click that leads to the message. The file name is escaped because its
    // dots would otherwise match any character.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("no classroom open.*" + QRegularExpression::escape(file)));
    save->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(added.wait(kReplyLimitMs));
    QCOMPARE(journal("zuva_courseware/video_add"), adds + 1);
    const QJsonObject params = m_server.lastParams("zuva_courseware/video_add");
    QCOMPARE(params.value("video_name").toString(), name);
    // The size travels as text, also for the empty file, where it is "0".
    QCOMPARE(params.value("video_size").toString(), QString::number(size));
    // The address sent is the one the server gave for this upload, taken from its finished report.
    QCOMPARE(params.value("video_url").toString(), finished.first().at(1).toString());
    // The next opening has forgotten the upload.
    dialog.initUI();
    QVERIFY(dialog.fileUrl().isEmpty() && dialog.filePath().isEmpty() && dialog.progressText().isEmpty());
}

ZV_QTEST_MAIN(TestCloudVideo)
#include "tst_cloudvideo.moc"
