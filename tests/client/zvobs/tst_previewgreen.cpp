// A camera added while the client's folder holds "config/green.png": the green picture goes in first,
// fitted and locked, and the camera over it, with the chroma key when asked. This program is built
// into a folder of its own, so the picture it puts there reaches no other test.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSaveFile>
#include <QTest>

#include "clienttestmain.h"
#include "previewtestitems.h"
#include "zvobs/zvobslaunch.h"

namespace {

constexpr int kLimitMs = 30000;

bool hasFilter(obs_source_t* source, const QString& kind) {
    struct Search {
        QString kind;
        bool found = false;
    } search{kind};
    obs_source_enum_filters(
        source,
        [](obs_source_t*, obs_source_t* filter, void* param) {
            auto* search = static_cast<Search*>(param);
            search->found |= search->kind == obs_source_get_unversioned_id(filter);
        },
        &search);
    return search.found;
}

}  // namespace

class TestPreviewGreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void greenPictureGoesUnderTheCamera_data();
    void greenPictureGoesUnderTheCamera();
};

void TestPreviewGreen::initTestCase() {
    // Functions run in processes of their own, maybe at once: the picture is replaced whole.
    const QString folder = QCoreApplication::applicationDirPath() + "/config";
    QVERIFY(QDir().mkpath(folder));
    QImage green(64, 48, QImage::Format_RGB32);
    green.fill(Qt::green);
    QSaveFile file(folder + "/green.png");
    QVERIFY(file.open(QIODevice::WriteOnly) && green.save(&file, "PNG") && file.commit());
    QVERIFY(engineStarted(this, kLimitMs));
}

void TestPreviewGreen::greenPictureGoesUnderTheCamera_data() {
    QTest::addColumn<bool>("chromaKey");
    QTest::newRow("plain") << false;
    QTest::newRow("chroma key") << true;
}

void TestPreviewGreen::greenPictureGoesUnderTheCamera() {
    QFETCH(bool, chromaKey);
    auto widget = makeWidget();
    obs_scene_t* scene = widget->addScene(false);
    widget->addCamera("zv-test-camera-1", chromaKey);
    const QList<obs_sceneitem_t*> items = itemsOf(scene);
    QCOMPARE(items.size(), 2);
    QCOMPARE(kindOf(items[0]), QString("image_source"));
    QCOMPARE(kindOf(items[1]), QString("av_capture_input"));
    for (obs_sceneitem_t* item : items) {
        QVERIFY(flagOf(item, "isLock"));
        struct obs_transform_info info = {};
        obs_sceneitem_get_info(item, &info);
        QCOMPARE(int(info.bounds_type), int(OBS_BOUNDS_SCALE_INNER));
        QCOMPARE(info.bounds.x, 1920.0f);
        QCOMPARE(info.bounds.y, 1080.0f);
    }
    QCOMPARE(hasFilter(obs_sceneitem_get_source(items[1]), "chroma_key_filter"), chromaKey);
}

ZV_QTEST_MAIN(TestPreviewGreen)
#include "tst_previewgreen.moc"
