// The classroom's cloud-video picker offscreen against the local web services as the demo teacher: its
// list requests, tiles, opening and deleting, and uploads through the local store, including a reload
// while an upload runs and a failed transfer. The file dialog and message boxes are answered by the test.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "clienttestmain.h"
#include "common/filepicker.h"
#include "localwebserver.h"
#include "modalwait.h"
#include "room/ppt/documentmanager.h"
#include "room/ppt/fileitemprogress.h"
#include "room/ppt/videofiledialog.h"
#include "room/ppt/videolistwidget.h"
#include "stylepictures.h"
#include "wapper/apiwrapper.h"

namespace {

// Upper bound for each wait on the web services. The waits end as soon as their condition holds,
// so the size of the bound costs time just when something fails.
const int kReplyLimitMs = 30000;
const char kLists[] = "zuva_courseware/video_lists";

// resize() sets the length without the test supplying any content, so a file of more than 100M
// needs no buffer. Returns false if the file cannot be opened or given its size.
bool makeFile(const QString& path, qint64 size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// Returns the first tile with exactly this name, or null. A reload replaces tiles, so callers
// waiting for one look the name up again on each try instead of keeping the pointer.
VideoListWidget* tileNamed(VideoFileDialog& picker, const QString& name) {
    for (VideoListWidget* tile : picker.tiles())
        if (tile->name() == name) return tile;
    return nullptr;
}

// Stands in for a pointer moving over the widget. sendEvent() delivers before it returns and does
// not take ownership, which is why the event can live on the stack.
void sendHover(QWidget* to, QEvent::Type type) {
    QEvent event(type);
    QApplication::sendEvent(to, &event);
}

}  // namespace

// All tests share one server, one login and one store, and Qt Test runs them in the order of
// declaration. What a test adds or deletes stays for the later ones: "Angle games" is gone after
// tileDeleteSendsAtOnce(). Tests therefore compare journal counts with a count taken beforehand,
// never with a fixed total.
class TestVideoPicker : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void requestsAskForTheList_data();
    void requestsAskForTheList();
    void tilePictureByLowerCaseType_data();
    void tilePictureByLowerCaseType();
    void nameSplitsOverTwoLines_data();
    void nameSplitsOverTwoLines();
    void openAndDoubleClickAddTheVideo_data();
    void openAndDoubleClickAddTheVideo();
    void tileDeleteSendsAtOnce();
    void overTheLimitIsRefused();
    void uploadTileShowsProgressAndItsFinishAdds_data();
    void uploadTileShowsProgressAndItsFinishAdds();
    void failedUploadAddsNothing();
    void uploadTileCanBeNeitherOpenedNorDeleted();

private:
    int journal(const QString& call) const { return m_server.journalCount(call); }
    // A picker with its first list in.
    bool loaded(VideoFileDialog& picker, QSignalSpy& replies);
    // Creates a file of the given size in the temporary folder and makes it the answer to the next
    // file dialogs. Returns its path, or an empty string if the file could not be made.
    QString pick(const QString& name, qint64 size);

    LocalWebServer m_server;
    QTemporaryDir m_folder;
};

// The order matters: the server has to run before the client is configured for it, and the client
// has to be configured before it logs in. The login's reply comes later through loginResult, with
// success first and a message second.
void TestVideoPicker::initTestCase() {
    QVERIFY(m_folder.isValid());
    QString error;
    QVERIFY2(m_server.start(error), qPrintable(error));
    m_server.configureClient();
    QSignalSpy result(ApiWrapper::instance(), &ApiWrapper::loginResult);
    ApiWrapper::instance()->clientLogin("teacher1", "orvaneTeach1");
    QVERIFY(result.wait(kReplyLimitMs));
    QVERIFY2(result.first().first().toBool(), qPrintable(result.first().value(1).toString()));
}

void TestVideoPicker::cleanupTestCase() { m_server.stop(); }

// Runs after every data row, failed ones included, so neither a web fault nor a prepared file
// answer reaches the next row.
void TestVideoPicker::cleanup() {
    m_server.clearWebFaults();
    FilePicker::setAnswerer(FilePicker::Answerer());
}

// The picker asks for its first list while it is built, so the caller must create the spy before
// the picker or the reply may be missed. Waiting for tiles as well means that a reply with an
// empty list ends in a time-out and false.
bool TestVideoPicker::loaded(VideoFileDialog& picker, QSignalSpy& replies) {
    return QTest::qWaitFor([&] { return replies.count() >= 1 && !picker.tiles().isEmpty(); }, kReplyLimitMs);
}

QString TestVideoPicker::pick(const QString& name, qint64 size) {
    const QString path = m_folder.filePath(name);
    if (!makeFile(path, size)) return QString();
    // The path is captured by value because the dialog is answered after pick() has returned.
    FilePicker::setAnswerer([path](const FilePicker::Request&) { return path; });
    return path;
}

void TestVideoPicker::requestsAskForTheList_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("search");
    QTest::newRow("built") << "built"
                           << "";
    QTest::newRow("select") << "select"
                            << "";
    QTest::newRow("return") << "return"
                            << "";
    QTest::newRow("empty search") << "search"
                                  << "";
    // Two spaces are not an empty string: they are sent as video_name untrimmed, unlike the empty
    // search, which asks for the whole list.
    QTest::newRow("blank search") << "search"
                                  << "  ";
    QTest::newRow("name search") << "search"
                                 << "Angle";
}

void TestVideoPicker::requestsAskForTheList() {
    QFETCH(QString, event);
    QFETCH(QString, search);
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::VideoListReady);
    // Taken before the picker exists, since building it already sends one request.
    const int before = journal(kLists);
    VideoFileDialog picker;
    QVERIFY(loaded(picker, replies));
    QCOMPARE(journal(kLists), before + 1);
    QCOMPARE(missingStylePictures(&picker), QStringList());
    if (event == "select") {
        picker.select();
    } else if (event == "return") {
        picker.findChild<QPushButton*>("ButtonReturn")->click();
    } else if (event == "search") {
        auto* field = picker.findChild<QLineEdit*>("lineEdit");
        field->setText(search);
        // The Return key alone starts the search; no button is pressed.
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Each row waits for the replies to its own requests, so none is left for the next row.
    const int requests = event == "built" ? 1 : 2;
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), requests, kReplyLimitMs);
    // Checked after the expected replies are in, so a surplus request fails as well as a lacking
    // one. For "select" the count must be exactly two higher: one for building, one for the call.
    QCOMPARE(journal(kLists), before + requests);
    const QJsonObject params = m_server.lastParams(kLists);
    // The two forms of the request exclude each other: a plain list carries count 30 and no name,
    // a search carries the name and no count. Going through toVariant() accepts the count as a
    // JSON number or as a string.
    if (search.isEmpty()) {
        QCOMPARE(params.value("count").toVariant().toString(), QString("30"));
        QVERIFY(!params.contains("video_name"));
    } else {
        QCOMPARE(params.value("video_name").toString(), search);
        QVERIFY(!params.contains("count"));
    }
}

void TestVideoPicker::tilePictureByLowerCaseType_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("picture");
    QTest::newRow("avi") << "http://h/a.avi"
                         << ":/img/img/format_avi.png";
    QTest::newRow("FLV") << "http://h/a.FLV"
                         << ":/img/img/format_flv.png";
    QTest::newRow("MP4") << "http://h/a.MP4"
                         << ":/img/img/format_mp4.png";
    QTest::newRow("mkv") << "http://h/a.mkv"
                         << ":/img/img/format_mkv.png";
    // A type without a picture of its own, and an address without any suffix, both fall back to
    // the mp4 picture.
    QTest::newRow("wmv") << "http://h/a.wmv"
                         << ":/img/img/format_mp4.png";
    QTest::newRow("none") << "http://h/a"
                          << ":/img/img/format_mp4.png";
}

void TestVideoPicker::tilePictureByLowerCaseType() {
    QFETCH(QString, url);
    QFETCH(QString, picture);
    VideoListWidget tile;
    tile.setData({{"video_name", "Clip"}, {"video_url", url}, {"v_id", "3"}});
    auto* icon = tile.findChild<QLabel*>("labelicon");
    // The path shows which picture was chosen; the pixmap check after it shows that the picture
    // could really be loaded from that path.
    QCOMPARE(icon->property("picture").toString(), picture);
    QVERIFY(!icon->pixmap(Qt::ReturnByValue).isNull());
    sendHover(&tile, QEvent::Enter);
    // The tile itself is never shown, so isVisible() is false for its children even after show().
    // isHidden() tells the button's own state, and that half of the condition decides here.
    QVERIFY(tile.deleteButton()->isVisible() || !tile.deleteButton()->isHidden());
    // The button covers x 121 to 139 and y 0 to 18.
    QCOMPARE(tile.deleteButton()->geometry(), QRect(121, 0, 19, 19));
    QCOMPARE(missingStylePictures(&tile), QStringList());
    sendHover(&tile, QEvent::Leave);
    QVERIFY(tile.deleteButton()->isHidden());
}

void TestVideoPicker::nameSplitsOverTwoLines_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("fits") << "Angles";
    QTest::newRow("two lines") << "Fractions explained with pictures";
    QTest::newRow("too long") << QString::fromUtf8(
        "三角形全等定律知识点讲解三角形全等定律知识点讲解三角形全等定律知识点讲解");
}

// The first line must take the longest beginning of the name that fits its width, cut between
// characters and not at words; the second line takes the rest, shortened with an ellipsis if
// needed. Expected values come from the labels' own fonts, because text widths differ between
// machines.
void TestVideoPicker::nameSplitsOverTwoLines() {
    QFETCH(QString, name);
    VideoListWidget tile;
    tile.setData({{"video_name", name}, {"video_url", "http://h/a.mp4"}, {"v_id", "3"}});
    auto* line1 = tile.findChild<QLabel*>("labelLine1");
    auto* line2 = tile.findChild<QLabel*>("labelLine2");
    const QFontMetrics metrics(line1->font());
    // The measured width picks the branch, not the row's name: with a narrow font the "two lines"
    // name might fit on one.
    if (metrics.horizontalAdvance(name) <= line1->width()) {
        QCOMPARE(line1->text(), name);
        QCOMPARE(line2->text(), QString());
        return;
    }
    const QString first = line1->text();
    QVERIFY(name.startsWith(first));
    QVERIFY(metrics.horizontalAdvance(first) <= line1->width());
    // One more character would be too wide, which proves the beginning is the longest possible. If
    // 12 characters are shown, the first 13 must exceed the label.
    QVERIFY(metrics.horizontalAdvance(name.left(first.size() + 1)) > line1->width());
    // elidedText() returns the text unchanged when it fits, so this one comparison covers both the
    // two-line and the too long name.
    QCOMPARE(line2->text(),
             QFontMetrics(line2->font()).elidedText(name.mid(first.size()), Qt::ElideRight, line2->width()));
    if (QFontMetrics(line2->font()).horizontalAdvance(name.mid(first.size())) > line2->width())
        QVERIFY(line2->text().endsWith(QChar(0x2026)));
}

void TestVideoPicker::openAndDoubleClickAddTheVideo_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("open") << "open";
    QTest::newRow("double click") << "double";
    QTest::newRow("open without current") << "none";
}

void TestVideoPicker::openAndDoubleClickAddTheVideo() {
    QFETCH(QString, how);
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::VideoListReady);
    VideoFileDialog picker;
    QVERIFY(loaded(picker, replies));
    // Shown so that the visibility checks at the end mean something: a picker that was never shown
    // would pass as closed.
    picker.show();
    QSignalSpy added(DocumentManager::instance(), &DocumentManager::VideoAdded);
    auto* list = picker.findChild<QListWidget*>("listWidget");
    // The last tile and the list's last row must be the same video; the address compared below
    // would differ otherwise.
    VideoListWidget* tile = picker.tiles().last();
    if (how == "open") {
        list->setCurrentRow(list->count() - 1);
        picker.findChild<QPushButton*>("pushButtonOpen")->click();
    } else if (how == "double") {
        QTest::mouseDClick(tile, Qt::LeftButton);
    } else {
        // With no current item the Open button must do nothing: no video is added and the picker
        // stays open.
        list->setCurrentItem(nullptr);
        picker.findChild<QPushButton*>("pushButtonOpen")->click();
    }
    if (how == "none") {
        QCOMPARE(added.count(), 0);
        QVERIFY(picker.isVisible());
        return;
    }
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.first().at(0).toString(), tile->address());
    QCOMPARE(added.first().at(1).toString(), tile->name());
    // Without this, an empty address on both sides would pass the comparison above.
    QVERIFY(!tile->address().isEmpty());
    QVERIFY(!picker.isVisible());
}

// No answer for a message box is prepared, because the click on the tile's button sends the delete
// without asking.
void TestVideoPicker::tileDeleteSendsAtOnce() {
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::VideoListReady);
    VideoFileDialog picker;
    QVERIFY(loaded(picker, replies));
    VideoListWidget* tile = tileNamed(picker, "Angle games");
    QVERIFY(tile);
    // Copied now, since the reload after the delete removes the tile that holds it.
    const QString id = tile->videoId();
    const int deletes = journal("zuva_courseware/video_del");
    const int lists = journal(kLists);
    sendHover(tile, QEvent::Enter);
    tile->deleteButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(journal("zuva_courseware/video_del"), deletes + 1, kReplyLimitMs);
    QCOMPARE(m_server.lastParams("zuva_courseware/video_del").value("v_id").toString(), id);
    // The confirmation reloads the list, without the video.
    QTRY_VERIFY_WITH_TIMEOUT(journal(kLists) > lists && !tileNamed(picker, "Angle games"), kReplyLimitMs);
}

void TestVideoPicker::overTheLimitIsRefused() {
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::VideoListReady);
    VideoFileDialog picker;
    QVERIFY(loaded(picker, replies));
    // One byte over the limit, the smallest size that must be refused.
    QVERIFY(!pick("big.mp4", VideoFileDialog::kMaxBytes + 1).isEmpty());
    const int asks = journal("zuva_courseware/video_upload");
    QStringList texts;
    // Has to be prepared before the click: the message box runs its own event loop inside click(),
    // which returns once this callback has rejected the box. The texts are collected by reference
    // and read afterwards.
    whenModalShown([&](QWidget* box) {
        for (QLabel* label : box->findChildren<QLabel*>()) texts << label->text();
        qobject_cast<QDialog*>(box)->reject();
    });
    const int tiles = picker.tiles().size();
    picker.findChild<QPushButton*>("pushButton_upload")->click();
    QVERIFY2(texts.contains("Please select less than 100M Videocourseware"), qPrintable(texts.join('|')));
    QCOMPARE(picker.tiles().size(), tiles);
    // The refusal must come before anything begins: no tile has been added and the server has not
    // been asked for an upload.
    QVERIFY(!picker.uploadTile());
    QCOMPARE(journal("zuva_courseware/video_upload"), asks);
}

void TestVideoPicker::uploadTileShowsProgressAndItsFinishAdds_data() {
    QTest::addColumn<bool>("reload");
    QTest::newRow("tile kept") << false;
    QTest::newRow("reload during the upload") << true;
}

// Follows one upload through its steps: the click puts a tile in front of the list, uploadProgress
// moves its bar, uploadFinished brings the stored address, video_add registers the video, and its
// reply reloads the list. In the second row a reload deletes the tile midway; the transfer and the
// add must go on without it.
void TestVideoPicker::uploadTileShowsProgressAndItsFinishAdds() {
    QFETCH(bool, reload);
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::VideoListReady);
    VideoFileDialog picker;
    QVERIFY(loaded(picker, replies));
    // 8388608 bytes; the progress bar counts in int, which holds this size without scaling.
    const qint64 size = 8 << 20;
    const QString path = pick("lesson.part.mp4", size);
    QSignalSpy progress(ApiWrapper::instance(), &ApiWrapper::uploadProgress);
    QSignalSpy finished(ApiWrapper::instance(), &ApiWrapper::uploadFinished);
    const int adds = journal("zuva_courseware/video_add");
    picker.findChild<QPushButton*>("pushButton_upload")->click();
    // A QPointer, because the reload deletes the tile: it turns null then, which the reload row
    // waits for.
    QPointer<VideoListWidget> tile = picker.uploadTile();
    QVERIFY(tile);
    QCOMPARE(picker.tiles().first(), tile.data());
    // Just the last suffix is cut off: "lesson.part.mp4" becomes "lesson.part".
    QCOMPARE(tile->name(), QString("lesson.part"));
    QCOMPARE(tile->progress()->maximum(), int(size));
    QVERIFY(!tile->progress()->isHidden());
    if (reload) {
        const int lists = replies.count();
        picker.findChild<QPushButton*>("ButtonReturn")->click();
        QTRY_VERIFY_WITH_TIMEOUT(replies.count() > lists, kReplyLimitMs);
        // The picker forgets the tile with the reload, while the object itself may be deleted a
        // little later; hence a plain check here and a wait for the pointer.
        QVERIFY(!picker.uploadTile());
        QTRY_VERIFY_WITH_TIMEOUT(!tile, kReplyLimitMs);
    }
    QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, kReplyLimitMs));
    QCOMPARE(finished.first().first().toString(), path);
    if (!reload) {
        // Read right after the finish, with no event processing in between, so the reload that
        // follows the add cannot have removed the tile yet.
        QVERIFY(!progress.isEmpty());
        QCOMPARE(tile->progress()->value(), int(progress.last().at(1).toLongLong()));
        QVERIFY(tile->progress()->isHidden());
    }
    QTRY_COMPARE_WITH_TIMEOUT(journal("zuva_courseware/video_add"), adds + 1, kReplyLimitMs);
    const QJsonObject params = m_server.lastParams("zuva_courseware/video_add");
    QCOMPARE(params.value("video_name").toString(), QString("lesson.part"));
    // The size travels as text, here "8388608".
    QCOMPARE(params.value("video_size").toString(), QString::number(size));
    QCOMPARE(params.value("video_url").toString(), finished.first().at(1).toString());
    // The add's reply reloads the list, now with the video.
    QTRY_VERIFY_WITH_TIMEOUT(tileNamed(picker, "lesson.part") && !picker.uploadTile(), kReplyLimitMs);
    QVERIFY(!tileNamed(picker, "lesson.part")->address().isEmpty());
}

void TestVideoPicker::failedUploadAddsNothing() {
    // Set before the upload starts, so that the transfer is refused; cleanup() clears the fault
    // again.
    QVERIFY(m_server.webFault(QJsonObject{{"call", "upload/put"}, {"mode", "refuse"}}));
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::VideoListReady);
    VideoFileDialog picker;
    QVERIFY(loaded(picker, replies));
    pick("refused.mp4", 4096);
    QSignalSpy finished(ApiWrapper::instance(), &ApiWrapper::uploadFinished);
    const int adds = journal("zuva_courseware/video_add");
    const int lists = replies.count();
    picker.findChild<QPushButton*>("pushButton_upload")->click();
    QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, kReplyLimitMs));
    // A failed transfer also ends in uploadFinished, but with an empty address. That empty second
    // argument is what tells it from a success.
    QVERIFY(finished.first().at(1).toString().isEmpty());
    // Only a reload follows, which removes the upload tile.
    QTRY_VERIFY_WITH_TIMEOUT(replies.count() > lists && !picker.uploadTile(), kReplyLimitMs);
    // Compared after the reload has come in, so an add sent on the failure would have had time to
    // show up in the journal.
    QCOMPARE(journal("zuva_courseware/video_add"), adds);
    QVERIFY(!tileNamed(picker, "refused"));
}

void TestVideoPicker::uploadTileCanBeNeitherOpenedNorDeleted() {
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::VideoListReady);
    VideoFileDialog picker;
    QVERIFY(loaded(picker, replies));
    picker.show();
    const QString path = pick("pending.flv", 1024);
    // Starts the upload from a path directly, without the button and the file dialog.
    picker.setCurrVideo(path);
    VideoListWidget* tile = picker.uploadTile();
    QVERIFY(tile);
    QCOMPARE(tile->findChild<QLabel*>("labelicon")->property("picture").toString(),
             QString(":/img/img/format_flv.png"));
    QSignalSpy added(DocumentManager::instance(), &DocumentManager::VideoAdded);
    const int deletes = journal("zuva_courseware/video_del");
    // Row 0 is the upload tile, so the Open button, the double click and the delete button below
    // all aim at a video that has no stored address yet.
    picker.findChild<QListWidget*>("listWidget")->setCurrentRow(0);
    picker.findChild<QPushButton*>("pushButtonOpen")->click();
    QTest::mouseDClick(tile, Qt::LeftButton);
    tile->deleteButton()->click();
    QCOMPARE(added.count(), 0);
    QVERIFY(picker.isVisible());
    // A later request shows whether a delete went out before it.
    const int edits = journal("zuva_courseware/edit");
    ApiWrapper::instance()->editCourseware(1, 2, 3);
    QTRY_COMPARE_WITH_TIMEOUT(journal("zuva_courseware/edit"), edits + 1, kReplyLimitMs);
    QCOMPARE(journal("zuva_courseware/video_del"), deletes);
}

ZV_QTEST_MAIN(TestVideoPicker)
#include "tst_videopicker.moc"
