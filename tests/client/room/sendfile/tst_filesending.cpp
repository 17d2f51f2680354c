// Sending a file: the upload dialog against the upload store, and the announcement at the peer.
#include "fileexchangefixture.h"
#include "room/sendfile/JtcUploaderDialog.h"

// Drives the upload dialog through its modal loop and checks what reaches the other member of the
// room. Each case starts an upload with uploadFile, then hands runModal a list of pairs, a
// condition and the checks and clicks that go with it. The peer's line count is taken before the
// modal run, so only file announcements made after it are counted. Server, peer and folder come
// from the fixture and are shared by the cases, which is why the room is set up once and each case
// is reset.
class FileSendingTest : public FileExchangeTest {
    Q_OBJECT
private slots:
    void initTestCase() { setUpRoom(); }
    // QtTest calls this before every test function and before every data row, so each row of the
    // tables below starts from a reset case.
    void init() { resetCase(); }
    void cleanupTestCase() { peer.stop(); }

    // The upload follows only its own path; "发送" waits for an address and announces the file.
    void uploadThenAnnounce() {
        // The length is checked three times over: as the bar's final value, as the announced size
        // and, through the 100% label, as the total.
        const QByteArray body = patterned(300000);
        const QString path = writeFile("lesson.pdf", body);
        // The PUT answers late, so the dialog is seen uploading.
        QVERIFY(server.webFault({{"call", "upload/put"}, {"mode", "delay"}, {"delay_ms", 300}}));
        JtcUploaderDialog dialog;
        // The button is looked up once, before the upload starts, because its object name changes
        // with the state: it reads CancelButton while uploading and ConfirmButton afterwards, so a
        // later search for ok_btn would miss it.
        auto* send = child<QPushButton>(dialog, "ok_btn");
        auto* bar = child<QProgressBar>(dialog, "prograss_bar");
        auto* percent = child<QLabel>(dialog, "labelValue");
        dialog.uploadFile(path);
        // Taken before the modal loop runs, so the announcement sent by the click on the button
        // lies after this mark.
        const int from = peer.lineCount();
        const int result =
            runModal(dialog,
                     {{[] { return true; },
                       [&] {
                           QCOMPARE(info(dialog), QString("Uploading"));
                           QVERIFY(!send->isEnabled());
                           QCOMPARE(send->objectName(), QString("CancelButton"));
                           // Both reports are emitted by hand on the shared ApiWrapper, for a path
                           // that is not this dialog's. If the dialog took them, the bar would
                           // move, the label would read 50% for 5 of 10, and the finished report
                           // would enable the button.
                           emit ApiWrapper::instance()->uploadProgress(files.filePath("other.pdf"), 5, 10);
                           emit ApiWrapper::instance()->justUploadFinished(files.filePath("other.pdf"),
                                                                           "http://127.0.0.1/x", "");
                           QCOMPARE(bar->value(), 0);
                           QCOMPARE(percent->text(), QString("0%"));
                           QVERIFY(!send->isEnabled());
                           // Its own report without a total: no percentage until one has a total.
                           emit ApiWrapper::instance()->uploadProgress(path, 0, 0);
                           QCOMPARE(bar->value(), 0);
                           // The label is hidden rather than left at 0%; the second step checks
                           // that it is back once the upload has finished.
                           QVERIFY(percent->isHidden());
                       }},
                      {[&] { return send->isEnabled(); },
                       [&] {
                           QCOMPARE(info(dialog), QString("Upload Finished"));
                           // The bar counts bytes, not percent: it ends at 300000 while the label
                           // says 100%.
                           QCOMPARE(bar->value(), body.size());
                           QVERIFY(!percent->isHidden());
                           QCOMPARE(percent->text(), QString("100%"));
                           QCOMPARE(send->objectName(), QString("ConfirmButton"));
                           QTest::mouseClick(send, Qt::LeftButton);
                       }}},
                     kWaitMs);
        QCOMPARE(result, int(QDialog::Accepted));
        const QList<QVariantMap> sent = fileOpsAtPeerSince(from, 1);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("name").toString(), QString("lesson.pdf"));
        QCOMPARE(sent[0].value("size").toInt(), body.size());
        const QUrl url(sent[0].value("url").toString());
        // The announced address has to lie under /files/ and also pass the client's own check for
        // upload store addresses.
        QVERIFY2(url.path().startsWith("/files/"), qPrintable(url.toString()));
        QVERIFY(OpSendFile::isUploadStoreUrl(url.toString()));
    }

    void failedUploadSaysSo_data() {
        QTest::addColumn<QJsonObject>("fault");
        // An upload takes two calls, one for the address and one that puts the bytes there. Each
        // row refuses one of them, and both must end in the same message.
        QTest::newRow("address call") << QJsonObject{{"call", "zuva_courseware/upload"}, {"mode", "refuse"}};
        QTest::newRow("store PUT") << QJsonObject{{"call", "upload/put"}, {"mode", "refuse"}};
    }
    void failedUploadSaysSo() {
        QFETCH(QJsonObject, fault);
        QVERIFY(server.webFault(fault));
        JtcUploaderDialog dialog;
        auto* send = child<QPushButton>(dialog, "ok_btn");
        auto* cancel = child<QPushButton>(dialog, "cancel_btn");
        dialog.uploadFile(writeFile("a.txt", "some text"));
        const int from = peer.lineCount();
        const int result = runModal(dialog,
                                    {{[&] { return info(dialog) != "Uploading"; },
                                      [&] {
                                          QCOMPARE(info(dialog), QString("Upload failed"));
                                          QVERIFY(!send->isEnabled());
                                          // A click on a disabled button does nothing, so the
                                          // dialog is still open for the click on cancel. Had the
                                          // first click counted, the result would not be Rejected
                                          // or the peer would have seen an announcement.
                                          QTest::mouseClick(send, Qt::LeftButton);
                                          QTest::mouseClick(cancel, Qt::LeftButton);
                                      }}},
                                    kWaitMs);
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(fileOpsAtPeerSince(from).isEmpty());
    }

    void iconAndSizeOfTheFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("sizeText");
        QTest::newRow("docx") << "report.docx" << 999 << ":/image/icon-word.png"
                              << "1K";
        // 35 / 1024 is about 0.03, which plain rounding to one decimal would show as 0; the
        // expected text is 0.1K, so that only the empty file of the next row reads 0K.
        QTest::newRow("35 bytes") << "notes.txt" << 35 << ":/image/icon-file.png"
                                  << "0.1K";
        QTest::newRow("empty") << "empty.txt" << 0 << ":/image/icon-file.png"
                               << "0K";
        // One byte short of 1048576: the unit follows the byte count, so the text stays in K
        // although the number shows as 1024.
        QTest::newRow("just under 1M") << "big.bin" << 1048575 << ":/image/icon-file.png"
                                       << "1024K";
        // 1572864 / 1048576 is exactly 1.5. The upper-case ending is expected to give the general
        // file icon.
        QTest::newRow("upper-case PPT") << "slides.PPT" << 1572864 << ":/image/icon-file.png"
                                        << "1.5M";
        QTest::newRow("zip") << "archive.zip" << 1000 << ":/image/icon-file.png"
                             << "1K";
    }
    void iconAndSizeOfTheFile() {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(QString, icon);
        QFETCH(QString, sizeText);
        JtcUploaderDialog dialog;
        dialog.setFileName(writeFile(name, QByteArray(size, 'x')));
        QCOMPARE(child<QLabel>(dialog, "labelfile")->text(), name);
        QCOMPARE(child<QLabel>(dialog, "labelfileSize")->text(), sizeText);
        // Compared as QImage, which compares by pixels; QPixmap has no such comparison.
        QCOMPARE(child<QLabel>(dialog, "labelIcon")->pixmap()->toImage(), QPixmap(icon).toImage());
        // The bar's range is the file size in bytes, which is what lets its value end at the
        // body's size after an upload.
        QCOMPARE(child<QProgressBar>(dialog, "prograss_bar")->maximum(), size);
    }
};

int main(int argc, char** argv) { return runTestClassInFolders<QApplication, FileSendingTest>(argc, argv); }
#include "tst_filesending.moc"
