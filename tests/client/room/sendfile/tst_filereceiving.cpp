// Receiving a file: the download dialog on the peer's announcements, the saved files and the
// acknowledgements at the peer.
#include <atomic>
#include <thread>

#include "../../downloaders/localhttpserver.h"
#include "common/httpdownloader.h"
#include "fileexchangefixture.h"
#include "room/sendfile/JtcDownloaderDialog.h"
#include "room/sendfile/receivedfile.h"

// All tests share one server, one room and one peer, so what earlier tests left in the journal and
// in the peer's output is still there. Each test therefore notes server.journalCount() or
// peer.lineCount() first and judges what was added since. The dialog's answers are scripted
// through runModal(), and the result is read from the saved file and from the payloads that
// reached the peer.
class FileReceivingTest : public FileExchangeTest {
    Q_OBJECT
private slots:
    // A failed check in setUpRoom() fails initTestCase() as well, and Qt Test then runs none of
    // the tests.
    void initTestCase() { setUpRoom(); }
    // Runs before each test and each data row. It undoes what failedReceiptSaysSo() changes: the
    // course folder pointed elsewhere and the refused upload/get.
    void init() { resetCase(); }
    void cleanupTestCase() { peer.stop(); }

    // Three receipts of one name: numbered files, one empty acknowledgement each, nothing fetched
    // before "Recieve".
    void receiveNumberAndAcknowledge() {
        // The pattern shifts along the body, so lost, repeated or reordered blocks show up in the
        // comparison, which they would not with one repeated byte.
        const QByteArray body = patterned(70000);
        const QString url = storeFile("notes.pdf", body);
        QVERIFY(!url.isEmpty());
        // The order of the names matters: the passes save into the same course folder, and each
        // finds the files of those before it. The file is stored once and announced three times
        // with one address.
        for (const QString& expected : {"notes.pdf", "notes(1).pdf", "notes(2).pdf"}) {
            const QVariantList offer = announce("notes.pdf", url, body.size());
            QCOMPARE(offer.size(), 3);
            // Taken after the announcement and before the dialog exists, so both baselines cover
            // exactly what this dialog does.
            const int gets = server.journalCount("upload/get");
            const int from = peer.lineCount();
            JtcDownloaderDialog dialog;
            auto* ok = child<QPushButton>(dialog, "ok_btn");
            auto* reject = child<QPushButton>(dialog, "ok_Cancel");
            dialog.downloadFile(offer[0].toString(), offer[1].toString(), offer[2].toInt());
            const int result =
                runModal(dialog,
                         {{[] { return true; },
                           [&] {
                               // A failed check returns from this step only. The dialog stays open
                               // for the next step, or until runModal() ends it with -1 after
                               // kWaitMs, so the test can't hang.
                               QCOMPARE(info(dialog), QString("Do you receive the file from Nick student1"));
                               QCOMPARE(ok->text(), QString("Recieve"));
                               QCOMPARE(reject->text(), QString("Reject"));
                               // The offer is on display and still nothing was fetched; the click
                               // below is what starts the download.
                               QCOMPARE(server.journalCount("upload/get"), gets);
                               QTest::mouseClick(ok, Qt::LeftButton);
                               QCOMPARE(ok->text(), QString("Open Directory"));
                               QCOMPARE(reject->text(), QString("Cancel"));
                           }},
                          {[&] { return ok->isEnabled(); },
                           [&] {
                               QCOMPARE(info(dialog), QString("download finished"));
                               QTest::mouseClick(ok, Qt::LeftButton);
                           }}},
                         kWaitMs);
            // The -1 of a timeout is neither Accepted (1) nor Rejected (0), so a script that got
            // stuck can't pass for an answer.
            QCOMPARE(result, int(QDialog::Accepted));
            QCOMPARE(dialog.savedPath(), course.filePath("download/" + expected));
            QCOMPARE(contentOf(dialog.savedPath()), body);
            // A list holding one empty map, not an empty list: one acknowledgement arrived and its
            // data is empty. The chat marker sent after it gives a second one the chance to show
            // up and fail the comparison.
            QCOMPARE(fileOpsAtPeerSince(from, 1), QList<QVariantMap>{QVariantMap()});
        }
    }

    // Reports of other addresses in the shared downloader leave the dialog as it was, and so do reports
    // of its own address before "Recieve"; the file saved is the dialog's own.
    void othersReportsAreIgnored() {
        const QByteArray body = patterned(50000);
        const QString url = storeFile("own.pdf", body);
        const QVariantList offer = announce("own.pdf", url, body.size());
        QCOMPARE(offer.size(), 3);
        // The same address up to the last slash with another final part, so a dialog that compared
        // just the host or the folder would take the reports for its own.
        const QString other = url.left(url.lastIndexOf('/') + 1) + "other.pdf";
        // The dialog downloads through this same shared instance, so signals emitted on it here
        // look to the dialog like those of a real transfer.
        HttpDownloader* downloader = HttpDownloader::instance();
        const int from = peer.lineCount();
        JtcDownloaderDialog dialog;
        auto* ok = child<QPushButton>(dialog, "ok_btn");
        auto* cancel = child<QPushButton>(dialog, "ok_Cancel");
        auto* bar = child<QProgressBar>(dialog, "prograss_bar");
        auto* percent = child<QLabel>(dialog, "labelValue");
        dialog.downloadFile(offer[0].toString(), offer[1].toString(), offer[2].toInt());
        // What a report could change; the same before and after the reports that must be ignored.
        auto look = [&] {
            return QVariantList{info(dialog),    ok->text(),          ok->isEnabled(),   ok->isHidden(),
                                cancel->text(),  bar->minimum(),      bar->maximum(),    bar->value(),
                                percent->text(), percent->isHidden(), dialog.savedPath()};
        };
        auto reportOthers = [&](const QString& address) {
            const QVariantList before = look();
            // All three kinds of report in turn: progress that would move the bar to 7 of 10, an
            // error that would show a failure, and a finish that would save foreign bytes.
            emit downloader->downloadProgress(7, 10, address);
            emit downloader->error(QNetworkReply::ContentNotFoundError, "not found", address);
            emit downloader->finished("someone else's bytes", address);
            QCOMPARE(look(), before);
        };
        const int result = runModal(dialog,
                                    {{[] { return true; },
                                      [&] {
                                          // Offered only: even its own address is someone else's download.
                                          reportOthers(url);
                                          QCOMPARE(info(dialog), QString("Do you receive the file from Nick student1"));
                                          QTest::mouseClick(ok, Qt::LeftButton);
                                          // Running: the reports of another address change nothing.
                                          QCOMPARE(info(dialog), QString("downloading"));
                                          // Only the other address can be used from here on: the
                                          // dialog's own is now being downloaded, and a report on
                                          // it would count.
                                          reportOthers(other);
                                      }},
                                     {[&] { return ok->isEnabled(); },
                                      [&] {
                                          QCOMPARE(info(dialog), QString("download finished"));
                                          QTest::mouseClick(ok, Qt::LeftButton);
                                      }}},
                                    kWaitMs);
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog.savedPath(), course.filePath("download/own.pdf"));
        QCOMPARE(contentOf(dialog.savedPath()), body);
        // Just one match for own*: the foreign bytes were not saved under the name, and the real
        // download did not have to move to own(1).pdf.
        QCOMPARE(QDir(course.filePath("download")).entryList({"own*"}, QDir::Files), QStringList{"own.pdf"});
        QCOMPARE(fileOpsAtPeerSince(from, 1), QList<QVariantMap>{QVariantMap()});
    }

    void rejectSendsNothing() {
        const QString url = storeFile("plan.pdf", "plan");
        const QVariantList offer = announce("plan.pdf", url, 4);
        const int gets = server.journalCount("upload/get");
        const int from = peer.lineCount();
        JtcDownloaderDialog dialog;
        auto* reject = child<QPushButton>(dialog, "ok_Cancel");
        dialog.downloadFile(offer[0].toString(), offer[1].toString(), offer[2].toInt());
        const int result =
            runModal(dialog, {{[] { return true; }, [&] { QTest::mouseClick(reject, Qt::LeftButton); }}}, kWaitMs);
        QCOMPARE(result, int(QDialog::Rejected));
        // No payload is awaited, so the chat marker alone decides how long to look. If the marker
        // doesn't arrive, the helper returns an entry with an error, and the check fails instead
        // of passing on silence.
        QVERIFY(fileOpsAtPeerSince(from).isEmpty());
        QCOMPARE(server.journalCount("upload/get"), gets);
        QVERIFY(!QFileInfo::exists(course.filePath("download/plan.pdf")));
    }

    // A failed download or save is shown, acknowledges nothing and leaves only "Cancel". An offer
    // without a file name fails at once, before anything is fetched.
    void failedReceiptSaysSo_data() {
        QTest::addColumn<QString>("failure");
        // The first three values choose a bad name, a bad address and a refusing server; the last
        // one spoils the saving after a download that succeeds.
        QTest::newRow("empty name") << "name";
        QTest::newRow("404") << "404";
        QTest::newRow("store GET refused") << "fault";
        QTest::newRow("download folder not writable") << "folder";
    }
    void failedReceiptSaysSo() {
        QFETCH(QString, failure);
        QString url = storeFile("sheet.xls", "cells");
        QTemporaryDir blocked;
        if (failure == "404") url = url.left(url.lastIndexOf('/') + 1) + "missing.xls";
        // The store stays up and the upload above is already done; only fetching is refused, until
        // init() clears the fault for the next case.
        if (failure == "fault") QVERIFY(server.webFault({{"call", "upload/get"}, {"mode", "refuse"}}));
        if (failure == "folder") {
            // A file where the download folder should be: nothing can be made there.
            QFile plain(blocked.filePath("download"));
            // Opening for writing is what creates the file that blocks the folder.
            QVERIFY(plain.open(QIODevice::WriteOnly));
            PathSettings().setCourseDir(blocked.path());
        }
        const QVariantList offer = announce("sheet.xls", url, 5);
        QCOMPARE(offer.size(), 3);
        // Emptied here and not in the announcement, so the offer still arrives with its three
        // values and the dialog alone has to deal with the missing name.
        const QString name = failure == "name" ? QString() : offer[0].toString();
        const int gets = server.journalCount("upload/get");
        const int from = peer.lineCount();
        JtcDownloaderDialog dialog;
        auto* ok = child<QPushButton>(dialog, "ok_btn");
        auto* cancel = child<QPushButton>(dialog, "ok_Cancel");
        dialog.downloadFile(name, offer[1].toString(), offer[2].toInt());
        const int result = runModal(dialog,
                                    {{[] { return true; },
                                      [&] {
                                          // With an empty name the dialog has already failed and
                                          // hidden this button, so there is nothing to click. In
                                          // the other rows the click switches the text to
                                          // "downloading" at once, which keeps the next step
                                          // waiting until the outcome is there.
                                          if (!ok->isHidden()) QTest::mouseClick(ok, Qt::LeftButton);
                                      }},
                                     {[&] { return info(dialog) != "downloading"; },
                                      [&] {
                                          QCOMPARE(info(dialog), QString("download failed"));
                                          QVERIFY(ok->isHidden());
                                          QCOMPARE(cancel->text(), QString("Cancel"));
                                          QVERIFY(child<QLabel>(dialog, "labelValue")->isHidden());
                                          QTest::mouseClick(cancel, Qt::LeftButton);
                                      }}},
                                    kWaitMs);
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(dialog.savedPath().isEmpty());
        QVERIFY(fileOpsAtPeerSince(from).isEmpty());
        // Checked for the empty name alone, as the other rows fail during or after an attempt to
        // fetch.
        if (failure == "name") QCOMPARE(server.journalCount("upload/get"), gets);
    }

    // A host that gives no length: a busy bar and no percentage until the file is there.
    void unknownLengthShowsBusyBar() {
        LocalHttpServer host;
        // Atomic because the server's thread reads it while the test's thread sets it.
        std::atomic<bool> release{false};
        host.routes().Get("/chunks.bin", [&](const httplib::Request&, httplib::Response& response) {
            // A chunk every 150 ms until released: Qt reports progress at most every 100 ms.
            auto chunk = [&, sent = 0](size_t, httplib::DataSink& sink) mutable {
                // The cap ends the body even if it is not released: the first chunk goes out
                // without a pause and the other 59 after 150 ms each, about 8.9 seconds, well
                // within the 20 seconds of kWaitMs.
                if (release || sent >= 60) {
                    sink.done();
                    return true;
                }
                if (sent++ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(150));
                sink.write("abcd", 4);
                return true;
            };
            // A chunked response has no Content-Length, so Qt reports the total as unknown (-1).
            response.set_chunked_content_provider("application/octet-stream", chunk);
        });
        QVERIFY(host.start());
        const int from = peer.lineCount();
        JtcDownloaderDialog dialog;
        auto* ok = child<QPushButton>(dialog, "ok_btn");
        auto* bar = child<QProgressBar>(dialog, "prograss_bar");
        // The 8 given here must not stand in for the missing length: the bar has to turn busy all
        // the same.
        dialog.downloadFile("chunks.bin", host.url("/chunks.bin"), 8);
        const int result = runModal(dialog,
                                    {{[] { return true; }, [&] { QTest::mouseClick(ok, Qt::LeftButton); }},
                                     {[&] { return bar->maximum() == 0; },
                                      [&] {
                                          // A QProgressBar whose minimum and maximum are both 0
                                          // shows as busy. The host is released only once that
                                          // state was seen, so the download can't finish before
                                          // the check.
                                          QCOMPARE(bar->minimum(), 0);
                                          QVERIFY(child<QLabel>(dialog, "labelValue")->isHidden());
                                          release = true;
                                      }},
                                     {[&] { return ok->isEnabled(); }, [&] { QTest::mouseClick(ok, Qt::LeftButton); }}},
                                    kWaitMs);
        // Set again for the case that the step above did not run; the host then stops at its next
        // chunk instead of going on to the cap.
        release = true;
        QCOMPARE(result, int(QDialog::Accepted));
        const QByteArray saved = contentOf(dialog.savedPath());
        QVERIFY(!saved.isEmpty());
        // How many chunks arrive depends on timing, so the expected body is built from the saved
        // size. A file cut within a chunk fails too: 5 bytes give one repeat of 4, which differs.
        // The check for an empty file comes first because zero repeats would match it.
        QCOMPARE(saved, QByteArray("abcd").repeated(saved.size() / 4));
        QCOMPARE(fileOpsAtPeerSince(from, 1), QList<QVariantMap>{QVariantMap()});
    }

    // A body over the limit is not saved, whatever the announcement said.
    void overTheLimitIsNotSaved() {
        LocalHttpServer host;
        // One byte over the limit, the smallest body that has to be refused.
        const std::string body(size_t(ReceivedFile::kMaxBytes) + 1, 'x');
        host.routes().Get("/large.bin", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "application/octet-stream");
        });
        QVERIFY(host.start());
        const int from = peer.lineCount();
        JtcDownloaderDialog dialog;
        auto* ok = child<QPushButton>(dialog, "ok_btn");
        auto* cancel = child<QPushButton>(dialog, "ok_Cancel");
        // The announced 1000 bytes are far below the body's real size, so the refusal has to come
        // from what was received.
        dialog.downloadFile("large.bin", host.url("/large.bin"), 1000);
        const int result = runModal(dialog,
                                    {{[] { return true; }, [&] { QTest::mouseClick(ok, Qt::LeftButton); }},
                                     {[&] { return info(dialog) != "downloading"; },
                                      [&] {
                                          // An oversized body ends like a failed download: same
                                          // text, nothing left under the name and no
                                          // acknowledgement to the peer.
                                          QCOMPARE(info(dialog), QString("download failed"));
                                          QTest::mouseClick(cancel, Qt::LeftButton);
                                      }}},
                                    kWaitMs);
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(!QFileInfo::exists(course.filePath("download/large.bin")));
        QVERIFY(fileOpsAtPeerSince(from).isEmpty());
    }
};

// A QApplication, not a QCoreApplication, because the dialogs under test are widgets.
int main(int argc, char** argv) { return runTestClassInFolders<QApplication, FileReceivingTest>(argc, argv); }
#include "tst_filereceiving.moc"
