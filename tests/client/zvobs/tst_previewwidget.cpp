// The capture preview widget on the real engine (software GL under Xvfb at 2880 x 1800, Qt scale
// factor 2), kept hidden; composed frames are read from its whole-frame tap. Each function runs in a
// process of its own (the engine starts once per process).
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <limits>
#include <memory>
#include <stdexcept>

#include "../../sdk/support/waitfor.h"
#include "capture/capturetestcontrol.h"
#include "capture/zuvashowmodule.h"
#include "clienttestmain.h"
#include "previewtestitems.h"
#include "testclips.h"
#include "zvobs/zuvapreviewwidget.h"
#include "zvobs/zvobslaunch.h"
#include "zvobs/zvobsrecorder.h"
#include "zvobs/zvobssignal.h"
#include "zvobs/zvobsvideotool.h"
#include "zvobs/zvpcmthread.h"

namespace {

// Longer under the sanitizers (ZV_TEST_TIME_SCALE): the engine and the recorder program start
// several times slower there.
const int kLimitMs = int(zvtest::scaledMs(30000));

// A colour item of the test's own (64 x 48 unless told), visible, unlocked.
obs_sceneitem_t* addColour(obs_scene_t* scene, const char* name, int width = 64, int height = 48) {
    // The settings object is counted: obs_source_create takes what it needs from it, and the
    // helper then drops its own reference.
    obs_data_t* settings = obs_data_create();
    obs_data_set_int(settings, "width", width);
    obs_data_set_int(settings, "height", height);
    // Opaque green. The value reads the same whether red or blue comes first, so the byte order of
    // the engine's colours does not matter here.
    obs_data_set_int(settings, "color", 0xFF00FF00);
    obs_source_t* source = obs_source_create("color_source", name, settings, nullptr);
    obs_data_release(settings);
    obs_sceneitem_t* item = obs_scene_add(scene, source);
    // The scene item holds its own reference to the source, so the creating one is given back at
    // once. The item returned belongs to the scene and goes away with it; callers must not release
    // it.
    obs_source_release(source);
    return item;
}

// Reads one number from the settings of a source looked up by name. A source that does not exist
// gives -1, a value none of the tests expect, while a key that was not set reads as 0. Both the
// lookup and the settings call add a reference, so both are released before returning.
double doubleSetting(const QString& source, const char* key) {
    obs_source_t* found = obs_get_source_by_name(source.toUtf8().constData());
    if (!found) return -1;
    obs_data_t* settings = obs_source_get_settings(found);
    const double value = obs_data_get_double(settings, key);
    obs_data_release(settings);
    obs_source_release(found);
    return value;
}

// The region settings in the order left, top, right, bottom. In spite of the key names, the tests
// expect the two "size" values to be distances from the right and bottom screen edges: a region of
// 1600 x 1200 pixels at 0,0 on the 2880 x 1800 screen gives 0, 0, 1280, 600.
QList<double> insetsOf(const QString& source) {
    return {doubleSetting(source, "manual.origin.x"), doubleSetting(source, "manual.origin.y"),
            doubleSetting(source, "manual.size.width"), doubleSetting(source, "manual.size.height")};
}

// Writes a one-colour picture into the test's temporary folder and returns its path. QImage picks
// the file format from the suffix of the name, and the file is deleted together with the folder.
QString writePicture(const QTemporaryDir& folder, const QString& name, const QColor& color,
                     const QSize& size = QSize(64, 48)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const QString path = folder.filePath(name);
    image.save(path);
    return path;
}

// An item's box on the canvas, in base pixels, as the engine last computed it.
QRectF boxOf(obs_sceneitem_t* item) {
    // The matrix maps the unit square onto the canvas, so its four corners are carried through and
    // the extremes kept. This gives an upright rectangle for a rotated item, and a positive width
    // for a flipped one whose scale is negative.
    matrix4 box;
    obs_sceneitem_get_box_transform(item, &box);
    // Starts with the limits reversed, the least at the largest number and the most at its
    // negative, so that the first corner replaces both.
    QPointF least(std::numeric_limits<qreal>::max(), std::numeric_limits<qreal>::max());
    QPointF most(-least.x(), -least.y());
    for (const QPointF corner : {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1), QPointF(1, 1)}) {
        vec3 point;
        vec3_set(&point, float(corner.x()), float(corner.y()), 0.0f);
        vec3_transform(&point, &point, &box);
        least = QPointF(qMin(least.x(), qreal(point.x)), qMin(least.y(), qreal(point.y)));
        most = QPointF(qMax(most.x(), qreal(point.x)), qMax(most.y(), qreal(point.y)));
    }
    return QRectF(least, most);
}

// Atomic because the tap may call back on another thread than the one that reads the count. It is
// global because the callback is a plain function that is registered with a null user pointer.
std::atomic<int> g_callbackFrames{0};
void countFrame(void*, const QByteArray&, int, int) { ++g_callbackFrames; }

// Draws `source` unscaled at 0,0 into the engine's composed picture, as a scene draws an item at 1:1;
// false when no picture has been composed yet. In the caller's graphics context.
bool drawIntoComposedPicture(obs_source_t* source) {
    gs_texture_t* picture = obs_get_main_texture();
    if (!picture) return false;
    // The targets bound before are put back at the end, and viewport, projection and matrix are
    // pushed and popped, so that the caller's later drawing finds the state it had. The pops must
    // match the pushes in reverse order.
    gs_texture_t* previous = gs_get_render_target();
    gs_zstencil_t* previousDepth = gs_get_zstencil_target();
    const auto width = float(gs_texture_get_width(picture)), height = float(gs_texture_get_height(picture));
    gs_set_render_target(picture, nullptr);
    gs_viewport_push();
    gs_projection_push();
    gs_matrix_push();
    gs_matrix_identity();
    gs_set_viewport(0, 0, int(width), int(height));
    // One unit of the projection is one pixel of the picture, which together with the identity
    // matrix is what makes the draw unscaled.
    gs_ortho(0.0f, width, 0.0f, height, -100.0f, 100.0f);
    obs_source_video_render(source);
    gs_matrix_pop();
    gs_projection_pop();
    gs_viewport_pop();
    gs_set_render_target(previous, previousDepth);
    return true;
}

// A black and a white texel stretched to 4 x 1 with the engine's default effect: the second pixel's
// blue. Sampled bilinearly it is about a quarter of white, sampled by point black. In the caller's
// graphics context.
int stretchedPairSecondPixel() {
    // Two opaque BGRA texels. The centre of the second of four output pixels lies at 1.5 / 4 =
    // 0.375 of the width, which is 0.75 in texels. The texel centres are at 0.5 and 1.5, so
    // bilinear sampling takes a quarter of white, about 64 of 255, while point sampling stays in
    // the black texel and gives 0.
    const uint8_t texels[8] = {0, 0, 0, 255, 255, 255, 255, 255};
    const uint8_t* planes[] = {texels};
    gs_texture_t* pair = gs_texture_create(2, 1, GS_BGRA, 1, planes, 0);
    gs_texrender_t* target = gs_texrender_create(GS_BGRA, GS_ZS_NONE);
    // Stays -1 when a texture cannot be made or the result cannot be mapped, and -1 lies outside
    // the range the caller accepts.
    int value = -1;
    if (pair && target && gs_texrender_begin(target, 4, 1)) {
        gs_ortho(0.0f, 4.0f, 0.0f, 1.0f, -100.0f, 100.0f);
        gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
        gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), pair);
        while (gs_effect_loop(effect, "Draw")) gs_draw_sprite(pair, 0, 4, 1);
        gs_texrender_end(target);
        // The CPU cannot read a render target directly, so it is copied to a staging surface and
        // mapped from there.
        gs_stagesurf_t* copy = gs_stagesurface_create(4, 1, GS_BGRA);
        gs_stage_texture(copy, gs_texrender_get_texture(target));
        uint8_t* data = nullptr;
        uint32_t linesize = 0;
        if (gs_stagesurface_map(copy, &data, &linesize)) {
            // Four bytes for each BGRA pixel, so byte 4 is the blue of the second pixel.
            value = data[4];
            gs_stagesurface_unmap(copy);
        }
        gs_stagesurface_destroy(copy);
    }
    gs_texrender_destroy(target);
    gs_texture_destroy(pair);
    return value;
}

}  // namespace

// Qt Test runs the private slots as test functions: initTestCase first, then a function once for
// each row of its "_data" partner when it has one. The functions share no members; a widget is
// made inside the test that uses it and is destroyed at the end of that test, so the engine itself
// and the capturetest hooks are the state that could outlive one.
class TestPreviewWidget : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls this after each test function and data row, after a failed one too. That makes
    // it the place to reset the hooks, which a test that returned early would leave set.
    void cleanup() { capturetest::reset(); }

    void setUpResetsTheEngineVideo();
    void refusedResetThrows();
    void twoStepSetUp();
    void changedVideoInfo();
    void shownWidgetDrawsTheMainView();
    void emptySceneShowsTheBackground();
    void resizePreview_data();
    void resizePreview();
    void scenesPlaceTheirItems();
    void clickSelectsAndDragMoves();
    void stretchHandles();
    void itemActions();
    void removeScene();
    void destructionRemovesOnlyItsSources();
    void screenRegionIsCropped();
    void watchedWidgetRegionFollows();
    void watchedWidgetRegionRealtime();
    void mainHideAndShowToggleWatchedRegions();
    void delayedRegionRealtime();
    void regionNamesAreUnique();
    void screensWindowsAndText();
    void captureDrawnOneToOneLeavesLaterDrawsBilinear();
    void cameraResolution();
    void videoFilePlaysAndSeeks();
    void wholeFrameTap();
    void thumbnailPicturesEveryThirdFrame();
    void packI420DropsLinePadding();
    void setYuv();
    void pcmRouting();
    void pcmThreadStartsAtTheFifthBlock();
    void deviceAudio();
    void busyGuiThreadGetsTheNewestFrame();
};

// When this check fails Qt Test runs none of the test functions, so they can take a started engine
// for granted.
void TestPreviewWidget::initTestCase() { QVERIFY(engineStarted(this, kLimitMs)); }

void TestPreviewWidget::setUpResetsTheEngineVideo() {
    // 848 x 480 is asked for, but the engine and the widget must both report an output of 1280 x
    // 720. The canvas stays 1920 x 1080 whatever the output size is. In changedVideoInfo the same
    // request is kept as it is.
    auto widget = makeWidget(848, 480);
    struct obs_video_info video = {};
    QVERIFY(obs_get_video_info(&video));
    QCOMPARE(video.base_width, 1920u);
    QCOMPARE(video.base_height, 1080u);
    QCOMPARE(video.output_width, 1280u);
    QCOMPARE(video.output_height, 720u);
    QCOMPARE(video.background_color, 0xFF5B5B5Bu);
    QCOMPARE(widget->getVideoInfo().width, 1280);
    QCOMPARE(widget->getVideoInfo().height, 720);
    QVERIFY(widget->videoTool());
    // The background is a grey whose three colour bytes are equal, so it cannot show their order.
    // This colour can: alpha 4 goes in the top byte, then blue 3, green 2 and red 1 in the lowest.
    QCOMPARE(QColorToInt(QColor(1, 2, 3, 4)), 0x04030201u);
}

void TestPreviewWidget::refusedResetThrows() {
    // Must be set before makeWidget, because the refused reset happens while the widget is being
    // set up and reaches the test as an exception from that call.
    capturetest::failNextVideoReset();
    try {
        makeWidget();
        QFAIL("no exception");
    } catch (const std::runtime_error& error) {
        QCOMPARE(QString(error.what()), QString("Failed to initialize video"));
    }
}

void TestPreviewWidget::twoStepSetUp() {
    // The constructor alone leaves the widget without an output. The engine's video and the output
    // come with initObs, and calls made between the two steps have to cope with that.
    ZuVaPreviewWidget widget(OBSMode_Default, nullptr, shortTimings());
    QVERIFY(!widget.output());
    widget.stopRecorde();  // nothing to forward to yet
    // The fields are frames per second, width and height, in that order.
    widget.initObs(QColor("#5b5b5b"), ZvVideoInfo{30, 640, 360});
    QVERIFY(widget.output());
    QVERIFY(widget.videoTool());
    struct obs_video_info video = {};
    QVERIFY(obs_get_video_info(&video));
    QCOMPARE(video.output_width, 640u);
    QCOMPARE(video.output_height, 360u);
}

void TestPreviewWidget::changedVideoInfo() {
    auto widget = makeWidget();
    // The 848 rule applies here only with the "ffmpeg_nvenc" encoder, which this engine lacks.
    const char* id = nullptr;
    // The enumeration returns false past the last encoder type, which ends the loop. The check
    // keeps the test honest: with that encoder present, the 848 x 480 expected below would not
    // hold.
    bool nvenc = false;
    for (size_t n = 0; obs_enum_encoder_types(n, &id); ++n) nvenc = nvenc || QByteArray(id) == "ffmpeg_nvenc";
    QVERIFY(!nvenc);
    widget->changedVideoInfo(ZvVideoInfo{15, 848, 480});
    struct obs_video_info video = {};
    QVERIFY(obs_get_video_info(&video));
    QCOMPARE(video.output_width, 848u);
    QCOMPARE(video.output_height, 480u);
    QCOMPARE(video.fps_num, 15u);
    // A change of the output size or frame rate must leave the canvas alone, because item
    // positions and bounds are given in canvas pixels.
    QCOMPARE(video.base_width, 1920u);
    QCOMPARE(widget->getVideoInfo().width, 848);
}

void TestPreviewWidget::shownWidgetDrawsTheMainView() {
    auto widget = makeWidget();
    widget->resize(400, 300);
    // The display is made when the widget is shown, so a hidden widget has none. Most tests here
    // rely on this and read frames from the tap instead.
    QVERIFY(!widget->hasDisplay());
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    QTRY_VERIFY_WITH_TIMEOUT(widget->hasDisplay(), kLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(widget->renderedFrames() > 2, kLimitMs);
    // 400 x 300 points are 800 x 600 device pixels. A 16:9 picture 800 wide is 450 high, which
    // leaves (600 - 450) / 2 = 75 above it.
    QCOMPARE(widget->previewRect(), QRect(0, 75, 800, 450));
    // A selected picture is framed on every drawn frame and reported as no media box.
    QTemporaryDir folder;
    obs_scene_t* scene = widget->addScene(false);
    widget->changeCurrentScene(scene);
    widget->addPicture(writePicture(folder, "f.png", Qt::magenta), false);
    // The same picture is added twice on purpose: the first one in a scene is fitted, locked and
    // left unselected, and the second is selected, so item 1 is the one that gets framed.
    widget->addPicture(writePicture(folder, "f.png", Qt::magenta), false);
    const QString selected = nameOf(itemsOf(scene)[1]);
    QSignalSpy reports(ZvObsSignal::instance(), &ZvObsSignal::sliderPosChanged);
    QTRY_VERIFY_WITH_TIMEOUT(reports.count() >= 2, kLimitMs);
    QCOMPARE(reports.last().at(0).toString(), selected);
    // Arguments 3 and 4 both being 1 is how the report says that there is no media box, which a
    // still picture does not have.
    QCOMPARE(reports.last().at(3).toInt(), 1);
    QCOMPARE(reports.last().at(4).toInt(), 1);
    widget->hide();
}

void TestPreviewWidget::emptySceneShowsTheBackground() {
    auto widget = makeWidget();
    widget->changeCurrentScene(widget->addScene(false));
    FrameWatch frames(widget.get());
    widget->startGetWholeVideo(true);
    // The waiting macros run the event loop between tries. Frames reach the GUI thread through it,
    // so a plain sleep here would see none.
    QTRY_VERIFY_WITH_TIMEOUT(frames.count > 0, kLimitMs);
    // I420: a full-size Y plane and two planes of a quarter of that size, so one and a half bytes
    // a pixel.
    QCOMPARE(frames.last.size(), 1280 * 720 * 3 / 2);
    // #5b5b5b in BT.601 partial range.
    const Pixel centre = frames.at(640, 360);
    QVERIFY2(qAbs(centre.y - 94) <= 6 && qAbs(centre.u - 128) <= 6 && qAbs(centre.v - 128) <= 6,
             qPrintable(QString("%1 %2 %3").arg(centre.y).arg(centre.u).arg(centre.v)));
}

void TestPreviewWidget::resizePreview_data() {
    QTest::addColumn<QSize>("logical");
    QTest::addColumn<QRect>("picture");
    QTest::addColumn<float>("scale");
    // The first row is limited by the width and the second by the height. In the second, 1920 *
    // 400 / 1080 is 711 after cutting, and x is 1000 / 2 - 711 / 2 = 500 - 355 = 145 in whole
    // numbers. Computing (1000 - 711) / 2 instead would give 144.
    QTest::newRow("800x600") << QSize(400, 300) << QRect(0, 75, 800, 450) << 800.0f / 1920.0f;
    QTest::newRow("1000x400") << QSize(500, 200) << QRect(145, 0, 711, 400) << 400.0f / 1080.0f;
}

void TestPreviewWidget::resizePreview() {
    QFETCH(QSize, logical);
    QFETCH(QRect, picture);
    QFETCH(float, scale);
    auto widget = makeWidget();
    // The expected rectangles are in device pixels and hold just for a scale factor of 2, so that
    // is checked first.
    QCOMPARE(widget->devicePixelRatioF(), 2.0);
    widget->resize(logical);
    // The widget stays hidden, and Qt holds back the resize event of a hidden widget until it is
    // shown. The preview geometry is therefore worked out by a direct call, here and in the mouse
    // tests.
    widget->ResizePreview(1920, 1080);
    QCOMPARE(widget->previewRect(), picture);
    QCOMPARE(widget->previewScale(), scale);
}

void TestPreviewWidget::scenesPlaceTheirItems() {
    QTemporaryDir folder;
    const QString picture = writePicture(folder, "a.png", Qt::blue);
    auto widget = makeWidget();
    obs_scene_t* scene = widget->addScene(true);
    QCOMPARE(widget->getCurrentScene(), scene);
    // True while the scene holds just its logo and false once a picture is in. The logo does not
    // count, or the first picture would not be fitted and locked.
    QVERIFY(widget->getSceneItemFirst());
    QList<obs_sceneitem_t*> items = itemsOf(scene);
    QCOMPARE(items.size(), 1);
    QCOMPARE(kindOf(items[0]), QString("image_source"));
    QVERIFY(flagOf(items[0], "logo_file"));
    obs_data_t* settings = obs_source_get_settings(obs_sceneitem_get_source(items[0]));
    QCOMPARE(QString(obs_data_get_string(settings, "file")), QString());
    obs_data_release(settings);

    widget->addPicture(picture, false);
    items = itemsOf(scene);
    QCOMPARE(items.size(), 2);
    QVERIFY(flagOf(items.last(), "logo_file"));  // logo on top
    // itemsOf lists from the bottom up: the new picture goes in at 0, under the logo that was
    // there before it.
    obs_sceneitem_t* first = items[0];
    struct obs_transform_info info = {};
    obs_sceneitem_get_info(first, &info);
    // 2 is OBS_BOUNDS_SCALE_INNER: the picture is fitted inside the 1920 x 1080 bounds with its
    // aspect kept.
    QCOMPARE(int(info.bounds_type), 2);
    QCOMPARE(info.bounds.x, 1920.0f);
    QCOMPARE(info.bounds.y, 1080.0f);
    QVERIFY(flagOf(first, "isLock"));
    QVERIFY(!obs_sceneitem_selected(first));
    QVERIFY(!widget->getSceneItemFirst());

    widget->addPicture(picture, false);
    items = itemsOf(scene);
    QCOMPARE(items.size(), 3);
    QVERIFY(flagOf(items.last(), "logo_file"));
    // The second picture goes between the first and the logo. Unlike the first it is left unlocked
    // and becomes the selected item, ready to be moved.
    obs_sceneitem_t* second = items[1];
    QVERIFY(!flagOf(second, "isLock"));
    QVERIFY(obs_sceneitem_selected(second));
    QCOMPARE(widget->getCurrentItem(), second);
    QVERIFY(nameOf(first).startsWith("image") && nameOf(second).startsWith("image"));
    // Both come from the same file, so the name must not be built from the path alone: sources are
    // looked up by name.
    QVERIFY(nameOf(first) != nameOf(second));

    // Nudges move the selected item by one base pixel.
    vec2 before, after;
    // The position is read before and after, so the test does not depend on where a new picture is
    // placed. Canvas y grows downwards, so NudgeDown adds to it.
    obs_sceneitem_get_pos(second, &before);
    widget->NudgeRight();
    widget->NudgeDown();
    widget->NudgeDown();
    obs_sceneitem_get_pos(second, &after);
    QCOMPARE(after.x - before.x, 1.0f);
    QCOMPARE(after.y - before.y, 2.0f);
}

void TestPreviewWidget::clickSelectsAndDragMoves() {
    QTemporaryDir folder;
    const QString picture = writePicture(folder, "d.png", Qt::yellow);
    auto widget = makeWidget();
    widget->resize(400, 300);  // 800 x 450 device pixels from y 75, scale 800 / 1920
    widget->ResizePreview(1920, 1080);
    obs_scene_t* scene = widget->addScene(false);
    widget->changeCurrentScene(scene);
    widget->addPicture(picture, false);  // fills the canvas, locked
    // Two 640 x 480 colour items at 0,0 (a colour keeps its size), the upper one selected.
    addColour(scene, "lower", 640, 480);
    obs_sceneitem_select(addColour(scene, "upper", 640, 480), true);
    const QList<obs_sceneitem_t*> items = itemsOf(scene);
    QCOMPARE(items.size(), 3);
    QVERIFY(obs_sceneitem_selected(items[2]) && !obs_sceneitem_selected(items[1]));
    // The engine sizes the items' boxes on its next frames.
    auto boxWidth = [](obs_sceneitem_t* item) {
        matrix4 box;
        obs_sceneitem_get_box_transform(item, &box);
        return box.x.x;
    };
    // In one loaded run an item kept a box 1 wide for the whole wait: the engine works a box out
    // again only when the item changes, so an item still unsized is moved to where it is.
    auto sized = [&] {
        bool all = true;
        for (obs_sceneitem_t* item : {items[1], items[2]}) {
            if (boxWidth(item) == 640.0f) continue;
            all = false;
            vec2 pos;
            obs_sceneitem_get_pos(item, &pos);
            obs_sceneitem_set_pos(item, &pos);
        }
        return all;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(sized(), qPrintable(QString("%1 %2").arg(boxWidth(items[2])).arg(boxWidth(items[1]))),
                              kLimitMs);
    // Logical 62,79 is base 297.6,199.2: on all three, away from the handles. A click on the selected one picks the one
    // below.
    QTest::mouseClick(widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(62, 79));
    QVERIFY(obs_sceneitem_selected(items[1]));
    QVERIFY(!obs_sceneitem_selected(items[2]));
    QVERIFY(!obs_sceneitem_selected(items[0]));
    QCOMPARE(widget->getCurrentItem(), items[1]);
    // Dragging it 10 points right moves it 48 base pixels.
    QTest::mousePress(widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(62, 79));
    // The event is built by hand so that it carries the left button as held, and sendEvent
    // delivers it before the next line runs.
    QMouseEvent move(QEvent::MouseMove, QPointF(72, 79), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget.get(), &move);
    QTest::mouseRelease(widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(72, 79));
    vec2 pos;
    obs_sceneitem_get_pos(items[1], &pos);
    // 10 points are 20 device pixels, and 20 / (800 / 1920) = 48. The position is read straight
    // after the release because it is set by the drag itself; the box is what the engine works out
    // later.
    QCOMPARE(pos.x, 48.0f);
    QCOMPARE(pos.y, 0.0f);
    obs_sceneitem_get_pos(items[0], &pos);
    QCOMPARE(pos.x, 0.0f);
}

void TestPreviewWidget::stretchHandles() {
    auto widget = makeWidget();
    widget->resize(400, 300);  // base pixel = 5 / 24 point, picture from y 37.5 points
    widget->ResizePreview(1920, 1080);
    obs_scene_t* scene = widget->addScene(false);
    widget->changeCurrentScene(scene);
    // A colour source keeps its size; a picture's is 0 for a moment whenever the engine reloads it.
    obs_sceneitem_t* item = addColour(scene, "stretched");
    obs_sceneitem_select(item, true);
    // Puts the item back to a known position and to scale 1 before each part, since the drag
    // before it changed both.
    auto place = [&](float x, float y) {
        vec2 pos, scale;
        vec2_set(&pos, x, y);
        vec2_set(&scale, 1.0f, 1.0f);
        obs_sceneitem_set_pos(item, &pos);
        obs_sceneitem_set_scale(item, &scale);
    };
    // True once the engine has worked the box out again after place(). The widget finds handles
    // from the box, so a drag started before that could miss them.
    auto boxIs = [&](float x, float width) {
        matrix4 box;
        obs_sceneitem_get_box_transform(item, &box);
        return box.t.x == x && box.x.x == width;
    };
    // Takes points of the widget, not base pixels. The handle is chosen on the press, so it is
    // checked there, before the move; 2 is the right handle and 5 the top-left one.
    auto drag = [&](QPointF from, QPointF to, int handle) {
        QTest::mousePress(widget.get(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
        QCOMPARE(widget->stretchHandle(), handle);
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget.get(), &move);
        QTest::mouseRelease(widget.get(), Qt::LeftButton, Qt::NoModifier, to.toPoint());
    };
    vec2 pos, scale;

    // The right handle of a 64 x 48 picture at 100,100 (base 164,124): its aspect is kept.
    place(100, 100);
    QTRY_VERIFY_WITH_TIMEOUT(boxIs(100, 64), kLimitMs);
    // 34,63 is base 163.2,122.4, next to the handle at 164,124. 54 points across is base 259.2.
    drag(QPointF(34, 63), QPointF(54, 63), 2);
    obs_sceneitem_get_scale(item, &scale);
    // The new width is 259.2 less the left edge at 100, cut to 159. The height follows the aspect,
    // 159 * 48 / 64 = 119.25, cut to 119. The scale is the new size over the source's 64 x 48. The
    // top-left corner, opposite the pull, stays at 100,100.
    QCOMPARE(scale.x, 159.0f / 64.0f);
    QCOMPARE(scale.y, 119.0f / 48.0f);
    obs_sceneitem_get_pos(item, &pos);
    QCOMPARE(pos.x, 100.0f);
    QCOMPARE(pos.y, 100.0f);

    // The top-left handle dragged to base 10,12: within 10 preview pixels of the canvas corner, so
    // the top edge lands on 0 (the width then follows the aspect).
    place(100, 100);
    QTRY_VERIFY_WITH_TIMEOUT(boxIs(100, 64), kLimitMs);
    // The pointer ends at base 9.6,12. Ten preview pixels are 24 base pixels at this scale, so the
    // top edge at 12 is near enough to snap to 0.
    drag(QPointF(21, 58), QPointF(2, 40), 5);
    obs_sceneitem_get_pos(item, &pos);
    QCOMPARE(pos.y, 0.0f);
    // With the top at 0 and the bottom still at 148, the height is 148 and the width 148 * 64 / 48
    // = 197.3, cut to 197. The right edge stays at 164, so the left one lands on 164 - 197 = -33,
    // outside the canvas.
    QCOMPARE(pos.x, -33.0f);

    // With bounds only the dragged edge moves.
    place(100, 100);
    // With stretch bounds the item's size comes from the bounds and not from its scale, so the
    // same drag has to change the bounds: the width becomes 159 as before, but the height stays at
    // 48.
    obs_sceneitem_set_bounds_type(item, OBS_BOUNDS_STRETCH);
    vec2 bounds;
    vec2_set(&bounds, 64, 48);
    obs_sceneitem_set_bounds(item, &bounds);
    QTRY_VERIFY_WITH_TIMEOUT(boxIs(100, 64), kLimitMs);
    drag(QPointF(34, 63), QPointF(54, 63), 2);
    obs_sceneitem_get_bounds(item, &bounds);
    QCOMPARE(bounds.x, 159.0f);
    QCOMPARE(bounds.y, 48.0f);
    // The release has cleared the handle, so a later move does not go on stretching.
    QCOMPARE(widget->stretchHandle(), 0);
}

void TestPreviewWidget::itemActions() {
    QTemporaryDir folder;
    const QString picture = writePicture(folder, "g.png", Qt::gray);
    auto widget = makeWidget();
    obs_scene_t* scene = widget->addScene(true);
    widget->on_preview_customContextMenuRequested(QPoint(5, 5));  // nothing selected: no menu
    QVERIFY(widget->findChildren<QMenu*>().isEmpty());
    widget->addPicture(picture, false);
    widget->addPicture(picture, false);
    // The first picture is the locked one at 0 and the logo is on top at 2. Item 1 is the selected
    // picture that the actions below work on.
    obs_sceneitem_t* item = itemsOf(scene)[1];
    QVERIFY(obs_sceneitem_selected(item));
    widget->on_preview_customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(widget->findChildren<QMenu*>().size(), 3);  // the menu and its two submenus
    QMenu* transform = widget->findChild<QMenu*>("obsMenu");
    QVERIFY(transform);
    // QMenu counts separators among its actions, so they are part of this number.
    QCOMPARE(transform->actions().size(), 11);
    // The menus are still there after the call that showed them, so they are closed before the
    // actions are called directly.
    for (QMenu* menu : widget->findChildren<QMenu*>()) menu->close();

    for (int n = 0; n < 3; ++n) widget->on_actionRotate90CW_triggered();
    // Three turns give 270. The fourth has to wrap to 0 and not go on to 360.
    QCOMPARE(obs_sceneitem_get_rot(item), 270.0f);
    widget->on_actionRotate90CW_triggered();
    QCOMPARE(obs_sceneitem_get_rot(item), 0.0f);
    // Rotations and flips keep the box's top-left corner; centring puts its centre on the canvas's.
    QTRY_VERIFY_WITH_TIMEOUT(boxOf(item).width() > 0, kLimitMs);
    const QPointF corner = boxOf(item).topLeft();
    widget->on_actionRotate90CCW_triggered();
    // The rotation is set at once but the box follows on a later frame, so the corner is waited
    // for. Rotating turns the item about its position, so the action must also shift the position
    // to keep the corner.
    QTRY_COMPARE_WITH_TIMEOUT(boxOf(item).topLeft(), corner, kLimitMs);
    // Turned back first, so that the flips are checked on an upright item, where a horizontal flip
    // is just a negative x scale.
    widget->on_actionRotate90CW_triggered();
    widget->on_actionFlipHorizontal_triggered();
    vec2 scale;
    obs_sceneitem_get_scale(item, &scale);
    QCOMPARE(scale.x, -1.0f);
    QTRY_COMPARE_WITH_TIMEOUT(boxOf(item).topLeft(), corner, kLimitMs);
    widget->on_actionFlipVertical_triggered();
    obs_sceneitem_get_scale(item, &scale);
    QCOMPARE(scale.y, -1.0f);
    QTRY_COMPARE_WITH_TIMEOUT(boxOf(item).topLeft(), corner, kLimitMs);
    widget->on_actionCenterToScreen_triggered();
    QTRY_COMPARE_WITH_TIMEOUT(boxOf(item).center(), QPointF(960, 540), kLimitMs);

    widget->on_actionMoveToBottom_triggered();
    // The bottom means below the locked picture too.
    QCOMPARE(itemsOf(scene)[0], item);
    widget->on_actionMoveToTop_triggered();  // under the logo, which goes back on top
    QVERIFY(flagOf(itemsOf(scene).last(), "logo_file"));
    QCOMPARE(itemsOf(scene)[1], item);
    widget->on_actionStretchToScreen_triggered();
    struct obs_transform_info info = {};
    obs_sceneitem_get_info(item, &info);
    // The bounds types appear by number here: 1 stretches to the canvas, 2 fits inside it with the
    // aspect kept, and 0 is no bounds.
    QCOMPARE(int(info.bounds_type), 1);
    widget->on_actionFitToScreen_triggered();
    obs_sceneitem_get_info(item, &info);
    QCOMPARE(int(info.bounds_type), 2);
    QCOMPARE(QPointF(info.bounds.x, info.bounds.y), QPointF(1920, 1080));
    // Fitting also clears what the earlier actions did to position and rotation, or the bounds
    // would not cover the canvas exactly.
    QCOMPARE(QPointF(info.pos.x, info.pos.y), QPointF(0, 0));
    QCOMPARE(info.rot, 0.0f);
    widget->on_actionResetTransform_triggered();
    obs_sceneitem_get_info(item, &info);
    QCOMPARE(int(info.bounds_type), 0);
    widget->on_actionRemoveSource_triggered();
    // The other picture and the logo are left.
    QCOMPARE(itemsOf(scene).size(), 3 - 1);
}

void TestPreviewWidget::removeScene() {
    QTemporaryDir folder;
    const QString picture = writePicture(folder, "b.png", Qt::green);
    auto widget = makeWidget();
    obs_scene_t* a = widget->addScene(false);
    obs_scene_t* b = widget->addScene(false);
    obs_scene_t* c = widget->addScene(false);
    QVERIFY(obs_source_get_name(obs_scene_get_source(a)) != QString(obs_source_get_name(obs_scene_get_source(b))));

    // A scene that the widget did not make. Asking to remove it must change neither the list nor
    // the current scene, and the test still owns it and releases it.
    obs_scene_t* stranger = obs_scene_create("stranger");
    widget->removeScene(stranger, true);
    QCOMPARE(widget->scenes().size(), 3);
    // Adding a scene also makes it the current one, so the last of the three is current.
    QCOMPARE(widget->getCurrentScene(), c);
    obs_scene_release(stranger);

    widget->removeScene(c, true);
    QCOMPARE(widget->scenes().size(), 2);
    // With true, removing the current scene moves on to another: of a and b, the later one takes
    // over, and output channel 0 must show it as well.
    QCOMPARE(widget->getCurrentScene(), b);
    obs_source_t* shown = obs_get_output_source(0);
    QCOMPARE(shown, obs_scene_get_source(b));
    // obs_get_output_source adds a reference, so it is released after each look.
    obs_source_release(shown);

    widget->changeCurrentScene(a);
    shown = obs_get_output_source(0);
    QCOMPARE(shown, obs_scene_get_source(a));
    obs_source_release(shown);

    // With false, no scene takes the place of the removed one. Adding a picture or a logo then has
    // nowhere to go, and scene b must not receive them although it is still in the list.
    widget->removeScene(a, false);
    QVERIFY(!widget->getCurrentScene());
    widget->addPicture(picture, true);
    widget->addLogo();
    QCOMPARE(itemsOf(b).size(), 0);
}

void TestPreviewWidget::destructionRemovesOnlyItsSources() {
    QTemporaryDir folder;
    const QString picture = writePicture(folder, "c.png", Qt::red);
    // Of the same kind as the widget's pictures but made by the test. The widget's destructor has
    // to remove its own sources and leave this one, so clearing by kind would be wrong.
    obs_source_t* held = obs_source_create("image_source", "held by the test", nullptr, nullptr);
    QVERIFY(held);
    QList<obs_weak_source_t*> weak;
    {
        auto widget = makeWidget();
        obs_scene_t* scene = widget->addScene(true);
        widget->changeCurrentScene(scene);
        widget->addPicture(picture, false);
        widget->addPicture(picture, false);
        const QString pcm = widget->addAudioSource();
        QVERIFY(!pcm.isEmpty());
        // Weak references let the test see whether a source still lives without keeping it alive.
        weak << obs_source_get_weak_source(obs_scene_get_source(scene));
        for (obs_sceneitem_t* item : itemsOf(scene)) weak << obs_source_get_weak_source(obs_sceneitem_get_source(item));
        obs_source_t* pcmSource = obs_get_source_by_name(pcm.toUtf8().constData());
        QVERIFY(pcmSource);
        weak << obs_source_get_weak_source(pcmSource);
        // Without this release the test's own strong reference would keep the source alive and the
        // wait below would run out.
        obs_source_release(pcmSource);
        // The scene, its logo, two pictures and the PCM source.
        QCOMPARE(weak.size(), 5);
    }
    // The engine lets sources go on a thread of its own.
    auto left = [&weak] {
        int count = 0;
        for (obs_weak_source_t* each : weak) {
            // Gives a strong reference while the source lives and null afterwards. The reference
            // is dropped again in the same pass, so that counting does not keep a source alive.
            obs_source_t* source = obs_weak_source_get_source(each);
            count += source ? 1 : 0;
            obs_source_release(source);
        }
        return count;
    };
    QTRY_COMPARE_WITH_TIMEOUT(left(), 0, kLimitMs);
    for (obs_weak_source_t* each : weak) obs_weak_source_release(each);
    QCOMPARE(QString(obs_source_get_name(held)), QString("held by the test"));
    QVERIFY(!obs_source_removed(held));
    obs_source_release(held);
}

void TestPreviewWidget::screenRegionIsCropped() {
    // A red window at 100,100 (200 x 200 points) inside the shared region 0,0 800 x 600 points.
    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::red);
    window.setPalette(palette);
    window.setGeometry(100, 100, 200, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto widget = makeWidget();
    widget->changeCurrentScene(widget->addScene(true));
    const QString name = widget->addDesktopRect(0, QRect(0, 0, 800, 600));
    QVERIFY(name.startsWith("desktoprect"));
    // 800 x 600 points are 1600 x 1200 of the screen's 2880 x 1800 pixels, which leaves 1280 on
    // the right and 600 at the bottom. Updating to the same rectangle must give the same insets.
    QCOMPARE(insetsOf(name), (QList<double>{0, 0, 1280, 600}));
    widget->updateDesktopRect(name, 0, QRect(0, 0, 800, 600));
    QCOMPARE(insetsOf(name), (QList<double>{0, 0, 1280, 600}));

    // 1600 x 1200 backing pixels fitted into 1920 x 1080, output at 1280 x 720: 960 x 720 from x 160;
    // the window covers 280..400 x 120..360 there.
    FrameWatch frames(widget.get());
    widget->startGetWholeVideo(true);
    auto red = [&] {
        // The sample points can be read once a frame has come, so this test must stay ahead of
        // them.
        if (frames.count == 0) return false;
        const Pixel inside = frames.at(340, 240);
        const Pixel outside = frames.at(60, 360);
        // In BT.601 partial range red has a Y of about 81 and a V of 240. The outside point, at x
        // 60, lies left of the picture that starts at 160, so it shows the grey background.
        return inside.v > 200 && inside.y < 110 && qAbs(outside.y - 94) <= 8 && qAbs(outside.v - 128) <= 8;
    };
    QTRY_VERIFY_WITH_TIMEOUT(red(), kLimitMs);
}

void TestPreviewWidget::watchedWidgetRegionFollows() {
    auto widget = makeWidget();
    widget->changeCurrentScene(widget->addScene(true));
    QWidget watched(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    watched.setGeometry(50, 60, 300, 200);
    // The widget is watched while still hidden, so the first insets come from its geometry and not
    // from a show event.
    widget->addPPTWidgetRect(&watched);
    const QString name = widget->watchedWidgets().value(&watched);
    QVERIFY(name.startsWith("desktoprect"));
    // The right edge is at 50 + 300 = 350 points and the bottom at 60 + 200 = 260; twice that,
    // taken from the screen's pixels, gives the last two insets.
    QCOMPARE(insetsOf(name), (QList<double>{100, 120, 2880 - 2 * 350, 1800 - 2 * 260}));
    watched.show();
    watched.resize(400, 250);
    QTRY_COMPARE_WITH_TIMEOUT(insetsOf(name), (QList<double>{100, 120, 2880 - 2 * 450, 1800 - 2 * 310}), kLimitMs);
}

// The watched widgets' regions leave the composition while the main window hides and come back.
void TestPreviewWidget::mainHideAndShowToggleWatchedRegions() {
    auto widget = makeWidget();
    widget->mainHide();  // no scene yet: nothing to do
    widget->changeCurrentScene(widget->addScene(true));
    QWidget watched(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    watched.setGeometry(50, 60, 300, 200);
    widget->addPPTWidgetRect(&watched);
    obs_source_t* region = obs_get_source_by_name(widget->watchedWidgets().value(&watched).toUtf8().constData());
    QVERIFY(region);
    // The region becomes active once it is part of the shown scene. Waiting for that first makes
    // sure that the inactive state below comes from mainHide.
    QTRY_VERIFY_WITH_TIMEOUT(obs_source_active(region), kLimitMs);
    widget->mainHide();
    // Checked without waiting: the region has to be out of the picture by the time mainHide
    // returns, and back by the time mainShow does.
    QVERIFY(!obs_source_active(region));
    widget->mainShow();
    QVERIFY(obs_source_active(region));
    obs_source_release(region);
}

void TestPreviewWidget::watchedWidgetRegionRealtime() {
    // Uses the default Timings, so the real delays can be measured.
    auto widget = makeWidget(1280, 720, ZuVaPreviewWidget::Timings());
    widget->changeCurrentScene(widget->addScene(true));
    QWidget watched(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    watched.setGeometry(0, 0, 300, 200);
    watched.show();
    QVERIFY(QTest::qWaitForWindowExposed(&watched));
    widget->addPPTWidgetRect(&watched);
    const QString name = widget->watchedWidgets().value(&watched);
    QElapsedTimer clock;
    // Started before the resize, so the time measured is at least the widget's own delay.
    clock.start();
    watched.resize(500, 300);
    QTest::qWait(120);
    // After 120 ms, with events running, the inset must still be that of the old width, 300 points
    // or 600 pixels. The new one, 500 points or 1000 pixels, may come after 200 ms at the
    // earliest.
    QCOMPARE(doubleSetting(name, "manual.size.width"), 2880.0 - 600);
    QTRY_COMPARE_WITH_TIMEOUT(doubleSetting(name, "manual.size.width"), 2880.0 - 1000, kLimitMs);
    QVERIFY(clock.elapsed() >= 200);
}

void TestPreviewWidget::delayedRegionRealtime() {
    auto widget = makeWidget(1280, 720, ZuVaPreviewWidget::Timings());
    obs_scene_t* scene = widget->addScene(false);
    widget->setDelayedDesktopRects({{"later", QRect(0, 0, 400, 300)}});
    // This name has no rectangle set for it, so it must add nothing: the scene ends up with the
    // one item asked for as "later".
    widget->addWin7Desktop(0, "unknown");
    QElapsedTimer clock;
    clock.start();
    widget->addWin7Desktop(0, "later");
    // The call itself adds nothing; the region arrives after at least 300 ms, counted from just
    // before the call.
    QCOMPARE(itemsOf(scene).size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(itemsOf(scene).size(), 1, kLimitMs);
    QVERIFY(clock.elapsed() >= 300);
    QCOMPARE(kindOf(itemsOf(scene)[0]), QString("display_capture"));
}

void TestPreviewWidget::regionNamesAreUnique() {
    // Names only: the source kind is hidden so two hundred screen grabs are not made.
    capturetest::hideKind("display_capture");
    auto widget = makeWidget();
    widget->addScene(false);
    QSet<QString> names;
    // The calls follow each other closely, so a name made from the time alone could repeat. A name
    // is returned here even though the source behind it cannot be made.
    for (int n = 0; n < 200; ++n) names.insert(widget->addDesktopRect(0, QRect(0, 0, 100, 100)));
    QCOMPARE(names.size(), 200);
}

void TestPreviewWidget::screensWindowsAndText() {
    auto widget = makeWidget();
    obs_scene_t* scene = widget->addScene(true);
    widget->changeCurrentScene(scene);
    const QMap<QString, QVariant> screens = widget->getDesktopInfo();
    QVERIFY(!screens.isEmpty());
    QVERIFY(screens.firstKey().startsWith("Monitor:"));
    QVERIFY(!widget->isExistDesktop());
    widget->addDesktop(0);
    QVERIFY(widget->isExistDesktop());

    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window.setWindowTitle("captured window");
    window.setGeometry(10, 10, 120, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QVariant id = qlonglong(window.winId());
    QVERIFY(!widget->isExistWindow(id));
    widget->addWindows(id);
    QVERIFY(widget->isExistWindow(id));
    // The logo is the last item, on top, so what was added latest is the one before it.
    obs_sceneitem_t* captured = itemsOf(scene)[itemsOf(scene).size() - 2];
    QCOMPARE(kindOf(captured), QString("window_capture"));
    widget->on_actionRemoveSource_triggered();  // the window item is the selected one
    QVERIFY(!widget->isExistWindow(id));

    QFont font("DejaVu Sans", 20);
    font.setBold(true);
    font.setUnderline(true);
    widget->addText("hello", font, QColor(255, 0, 0));
    obs_sceneitem_t* text = itemsOf(scene)[itemsOf(scene).size() - 2];
    QCOMPARE(kindOf(text), QString("text_ft2_source"));
    QVERIFY(flagOf(itemsOf(scene).last(), "logo_file"));
    vec2 pos;
    obs_sceneitem_get_pos(text, &pos);
    QCOMPARE(pos.x, 200.0f);
    obs_data_t* settings = obs_source_get_settings(obs_sceneitem_get_source(text));
    QCOMPARE(QString(obs_data_get_string(settings, "text")), QString("hello"));
    // The engine keeps red in the lowest byte and alpha in the highest, so opaque red is
    // 0xFF0000FF. The suffix matches the long long that obs_data_get_int returns, because QCOMPARE
    // wants both sides of one type.
    QCOMPARE(obs_data_get_int(settings, "color1"), 0xFF0000FFLL);
    obs_data_t* fontData = obs_data_get_obj(settings, "font");
    // Bold is 1 and underline 4 in the engine's font flags; 2 would be italic.
    QCOMPARE(obs_data_get_int(fontData, "flags"), 1LL | 4LL);
    QCOMPARE(obs_data_get_int(fontData, "size"), 20LL);
    obs_data_release(fontData);
    obs_data_release(settings);
}

// A screen capture drawn 1:1 samples its picture by point; what is drawn after it with the engine's
// effects still samples bilinearly. This one never ticked, so it has no cursor picture and its
// cursor pass draws nothing: the point sampler must not stay behind for the next draw, which, once
// the capture is gone, would bind it freed.
void TestPreviewWidget::captureDrawnOneToOneLeavesLaterDrawsBilinear() {
    auto widget = makeWidget();
    widget->changeCurrentScene(widget->addScene(false));
    FrameWatch frames(widget.get());
    widget->startGetWholeVideo(true);
    // A first frame means that the engine has composed a picture, which drawIntoComposedPicture
    // needs as its target.
    QTRY_VERIFY_WITH_TIMEOUT(frames.count > 0, kLimitMs);
    obs_data_t* settings = obs_data_create();
    obs_data_set_bool(settings, "show_cursor", true);
    obs_source_t* capture = obs_source_create("display_capture", "capture drawn 1:1", settings, nullptr);
    obs_data_release(settings);
    QVERIFY(capture);
    // One hold of the graphics context: no frame of the engine draws in between.
    obs_enter_graphics();
    // Measured before the capture as well, so that a wrong result afterwards can be put down to
    // the capture's draw.
    const int before = stretchedPairSecondPixel();
    const bool drawn = drawIntoComposedPicture(capture);
    const int after = stretchedPairSecondPixel();
    // The results are checked after the context is left and the capture released. A failing
    // QVERIFY returns at once, and doing so earlier would leave the engine's graphics context
    // held.
    obs_leave_graphics();
    obs_source_remove(capture);
    obs_source_release(capture);
    QVERIFY(drawn);
    // Bilinear sampling gives about 64, well inside 32 to 96. Point sampling gives 0 and a failed
    // draw -1, both outside.
    QVERIFY2(before > 32 && before < 96, qPrintable(QString::number(before)));
    QVERIFY2(after > 32 && after < 96, qPrintable(QString::number(after)));
}

void TestPreviewWidget::cameraResolution() {
    auto widget = makeWidget(1280, 720);
    const QMap<QString, QVariant> cameras = widget->getCamerasInfo();
    QCOMPARE(cameras.value("Test pattern camera 1").toString(), QString("zv-test-camera-1"));
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "device", "zv-test-camera-1");
    obs_source_t* camera = obs_source_create("av_capture_input", "test camera", settings, nullptr);
    obs_data_release(settings);
    QVERIFY(camera);
    // The camera's resolution is held to the output size, here 1280 x 720, until
    // setCameraIsMax(true) lets its full 1920 x 1080 through.
    QCOMPARE(widget->getCameraMaxResolution(camera), QString("1280x720"));
    widget->setCameraIsMax(true);
    QCOMPARE(widget->getCameraMaxResolution(camera), QString("1920x1080"));
    widget->setCameraIsMax(false);
    obs_source_t* none = obs_source_create("av_capture_input", "no camera", nullptr, nullptr);
    QCOMPARE(widget->getCameraMaxResolution(none), QString());
    obs_source_release(none);
    obs_source_release(camera);

    obs_scene_t* scene = widget->addScene(false);
    widget->addCamera("zv-test-camera-1", false);
    QCOMPARE(itemsOf(scene).size(), 1);
    QCOMPARE(kindOf(itemsOf(scene)[0]), QString("av_capture_input"));
    QVERIFY(nameOf(itemsOf(scene)[0]).startsWith("camera"));
    obs_source_t* added = obs_sceneitem_get_source(itemsOf(scene)[0]);
    QCOMPARE(int(obs_source_get_deinterlace_mode(added)), 0);
    widget->setDeinterlaced(true);
    // 0 is no deinterlacing and 7 the engine's yadif mode. The switch has to reach a camera that
    // is already in the scene.
    QCOMPARE(int(obs_source_get_deinterlace_mode(added)), 7);

    // A camera that failed to open is named by its device list entry, once.
    QSignalSpy failed(widget.get(), &ZuVaPreviewWidget::openCameraFailed);
    // The failure is announced on the shared signal object without saying which camera; the widget
    // adds the name. The second announcement must not be passed on.
    emit ZvObsSignal::instance()->openCameraFailed();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QString("Test pattern camera 1"));
    emit ZvObsSignal::instance()->openCameraFailed();
    QCOMPARE(failed.count(), 1);
}

void TestPreviewWidget::videoFilePlaysAndSeeks() {
    QTemporaryDir folder;
    const QString clip = folder.filePath("clip.webm");
    // Long enough not to loop while the test runs.
    QCOMPARE(TestClips::make(TestClips::WebM, clip, 300), QString());
    auto widget = makeWidget();
    obs_scene_t* scene = widget->addScene(true);
    widget->changeCurrentScene(scene);
    QSignalSpy started(widget.get(), &ZuVaPreviewWidget::videoIsStarted);
    QSignalSpy shown(widget.get(), &ZuVaPreviewWidget::videoToolShow);
    widget->addVideo(clip, true);
    QCOMPARE(started.count(), 1);
    QVERIFY(started.at(0).at(0).toBool());
    QCOMPARE(itemsOf(scene).size(), 2);
    // A video goes under the logo like a picture does, so of the two items it is the first.
    obs_sceneitem_t* video = itemsOf(scene)[0];  // under the logo
    QCOMPARE(kindOf(video), QString("ffmpeg_source"));
    QTRY_VERIFY_WITH_TIMEOUT(widget->videoToolArmed(), kLimitMs);
    QCOMPARE(widget->getVideoSourceName(), nameOf(video));
    QVERIFY(nameOf(video).startsWith("video"));
    QVERIFY(shown.count() >= 1 && shown.last().at(0).toBool());
    QVERIFY(widget->videoToolRect().width() > 0);

    obs_source_t* source = obs_sceneitem_get_source(video);
    // Frames have come: a pause before the engine's media thread reports its start would be undone
    // by that report.
    QTRY_VERIFY_WITH_TIMEOUT(
        obs_source_media_get_state(source) == OBS_MEDIA_STATE_PLAYING && obs_source_media_get_time(source) >= 300,
        kLimitMs);
    widget->onStartVideo(false);
    QTRY_VERIFY_WITH_TIMEOUT(!widget->isVideoStarted(nameOf(video)), kLimitMs);
    QSignalSpy progress(widget.get(), &ZuVaPreviewWidget::videoToolPosChanged);
    // The video was paused first, so its own progress does not add to the count. The widget passes
    // on this report too, although it names another source.
    emit ZvObsSignal::instance()->signalPlayCallback(1, 4, "another source");
    QTRY_COMPARE_WITH_TIMEOUT(progress.count(), 1, kLimitMs);
    QCOMPARE(progress.at(0).at(1).toInt(), 4);
    // The seek is given in seconds, while the position and the engine's media time are in
    // milliseconds. getVideoPos must answer 2000 at once; the media itself gets there later, to
    // within 200 ms.
    emit widget->videoTool()->videoSeekChanged(2);
    QCOMPARE(widget->getVideoPos(), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(obs_source_media_get_time(source) - 2000) <= 200, kLimitMs);
}

void TestPreviewWidget::wholeFrameTap() {
    auto widget = makeWidget();
    widget->changeCurrentScene(widget->addScene(false));
    g_callbackFrames = 0;
    widget->setYuvCallback(countFrame, nullptr);
    widget->startGetWholeVideo(true);
    // Started twice on purpose: a second start must not attach the tap again, or each frame would
    // be counted twice.
    widget->startGetWholeVideo(true);
    QVERIFY(!widget->isWholeDisconnect());
    QTRY_VERIFY_WITH_TIMEOUT(g_callbackFrames > 0, kLimitMs);
    video_t* output = obs_get_video();
    // The engine's own frame count is the yardstick. Both counts are taken as differences from
    // here, because frames were composed before the tap started.
    const uint32_t firstFrames = video_output_get_total_frames(output);
    const int firstCalls = g_callbackFrames;
    QTRY_VERIFY_WITH_TIMEOUT(video_output_get_total_frames(output) - firstFrames >= 30, kLimitMs);
    const int frames = int(video_output_get_total_frames(output) - firstFrames);
    const int calls = g_callbackFrames - firstCalls;
    // Over 30 frames or more a tap attached twice would be off by at least 30. The 3 allowed cover
    // frames on their way while the two counts are read one after the other.
    QVERIFY2(qAbs(calls - frames) <= 3, qPrintable(QString("%1 calls for %2 frames").arg(calls).arg(frames)));
    widget->stopGetWholeVideo();
    widget->stopGetWholeVideo();
    QVERIFY(widget->isWholeDisconnect());
    widget->removeYuvCallback();
}

void TestPreviewWidget::thumbnailPicturesEveryThirdFrame() {
    auto widget = makeWidget();
    widget->changeCurrentScene(widget->addScene(false));
    widget->setThumbVideoInfo(ZvThumbVideoInfo{1, 320, 180});
    QSignalSpy pictures(widget.get(), &ZuVaPreviewWidget::thumbVideoImageChanged);
    widget->startGetThumbVideo();
    QVERIFY(!widget->isThumbDisconnect());
    // A loaded engine passes fewer frames to the tap than it composes: wait for the tap's own count.
    QTRY_VERIFY_WITH_TIMEOUT(widget->thumbFramesSeen() >= 30, kLimitMs);
    widget->stopGetThumbVideo();
    // The tap is stopped, but a last picture may still be waiting for the GUI thread, so it is let
    // through before counting.
    QCoreApplication::processEvents();
    // Every third frame the tap sees is handed over (0, 3, 6, ...); a picture the GUI thread had not
    // taken yet is replaced.
    const int seen = int(widget->thumbFramesSeen());
    const int handed = pictures.count() + int(widget->droppedImages());
    // Rounds seen / 3 up, because frame 0 is handed over: 30 frames give 10 pictures and 31 give
    // 11.
    QCOMPARE(handed, (seen + 2) / 3);
    const QImage picture = pictures.last().at(0).value<QImage>();
    QCOMPARE(picture.size(), QSize(320, 180));
    QCOMPARE(picture.format(), QImage::Format_RGB32);
    QVERIFY(qAbs(QColor(picture.pixel(160, 90)).red() - 0x5b) <= 4);
}

void TestPreviewWidget::packI420DropsLinePadding() {
    const int width = 6, height = 4, pad = 10;
    // Lines are longer than the picture, as the engine may deliver them: 16 bytes for 6 of Y and
    // 13 for 3 of U or V. Each plane has its own fill value, so a mix-up of planes would show.
    QByteArray y(height * (width + pad), char(1)), u(height / 2 * (width / 2 + pad), char(2)),
        v(height / 2 * (width / 2 + pad), char(3));
    // Marks the first byte of each Y line. If padding were copied along, the marks would no longer
    // be 6 bytes apart.
    for (int row = 0; row < height; ++row) y[row * (width + pad)] = char(10 + row);
    struct video_data frame = {};
    frame.data[0] = reinterpret_cast<uint8_t*>(y.data());
    frame.data[1] = reinterpret_cast<uint8_t*>(u.data());
    frame.data[2] = reinterpret_cast<uint8_t*>(v.data());
    frame.linesize[0] = width + pad;
    frame.linesize[1] = frame.linesize[2] = width / 2 + pad;
    const QByteArray packed = packI420(frame, width, height);
    QCOMPARE(packed.size(), width * height * 3 / 2);
    for (int row = 0; row < height; ++row) QCOMPARE(int(packed[row * width]), 10 + row);
    // The packed frame is 24 bytes of Y, then 6 of U from 24 and 6 of V from 30.
    QCOMPARE(packed.mid(width * height, width * height / 4), QByteArray(width * height / 4, char(2)));
    QCOMPARE(packed.mid(width * height * 5 / 4), QByteArray(width * height / 4, char(3)));
}

void TestPreviewWidget::setYuv() {
    auto widget = makeWidget();
    widget->changeCurrentScene(widget->addScene(true));
    widget->addYuvWidget();
    widget->setYuv(QByteArray(), 0, 0);
    QVERIFY(!widget->rawFrameAllocated());
    widget->setYuv(QByteArray(1920 * 1080, char(16)), 1920, 1080);  // short
    QVERIFY(!widget->rawFrameAllocated());
    // Long enough, but an odd width does not halve into whole chroma lines, so it is refused.
    widget->setYuv(QByteArray(1921 * 1080 * 3 / 2, char(16)), 1921, 1080);
    QVERIFY(!widget->rawFrameAllocated());
    // A white frame fills the picture.
    QByteArray white(1920 * 1080 * 3 / 2, char(128));
    // White in partial range is a Y of 235 with both chroma planes at 128.
    std::fill(white.begin(), white.begin() + 1920 * 1080, char(235));
    widget->setYuv(white, 1920, 1080);
    QVERIFY(widget->rawFrameAllocated());
    QCOMPARE(widget->rawFrameSize(), QSize(1920, 1080));
    widget->setYuv(QByteArray(640 * 480, char(16)), 640, 480);  // short: dropped
    // The short frame must be dropped before its size is taken over, or the stored size would no
    // longer match the picture kept.
    QCOMPARE(widget->rawFrameSize(), QSize(1920, 1080));
    FrameWatch frames(widget.get());
    widget->startGetWholeVideo(true);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count > 0 && frames.at(640, 500).y > 220, kLimitMs);
}

void TestPreviewWidget::pcmRouting() {
    QTemporaryDir folder;
    auto widget = makeWidget();
    const QString name = widget->addAudioSource();
    QVERIFY(name.startsWith("pcm_source_"));
    // Recording to a window: each 10 ms block is stamped 10 ms after the one before.
    capturetest::refuseNextOutputStart();
    widget->startRecord(folder.filePath("r.flv"), nullptr, "title", QSize(1280, 720), 1, false);
    // 441 samples of two channels at two bytes each, which is 10 ms at 44100 Hz.
    const QByteArray block(441 * 2 * 2, char(0));
    QCOMPARE(widget->pcmTimestamp(name), -1LL);
    // The stamps are in nanoseconds and start at 0 with the first block; before it, the widget
    // answers -1.
    for (long long stamp : {0LL, 10000000LL, 20000000LL}) {
        widget->setAudioData(name, block, 44100, 2, 0, nullptr);
        QCOMPARE(widget->pcmTimestamp(name), stamp);
    }
    widget->setAudioData(name, block + block, 44100, 2, 0, nullptr);  // longer than the first: dropped
    QCOMPARE(widget->pcmTimestamp(name), 20000000LL);
    widget->setAudioData("unknown", block, 44100, 2, 0, nullptr);
    QCOMPARE(widget->pcmTimestamp("unknown"), -1LL);
    widget->stopRecorde();
    widget->destroyAudioSource(name);
    obs_source_t* gone = obs_get_source_by_name(name.toUtf8().constData());
    // The engine may let the source go a little later on its own thread, so it may be found by
    // name still, but then it must be marked as removed.
    QVERIFY(!gone || obs_source_removed(gone));
    obs_source_release(gone);

    // Recording without a window: the blocks go to the PCM source, stamped the same way.
    const QString direct = widget->addAudioSource();
    capturetest::refuseNextOutputStart();
    widget->startRecord(folder.filePath("s.flv"), 1);
    widget->setAudioData(direct, block, 44100, 2, 0, nullptr);
    widget->setAudioData(direct, block, 44100, 2, 0, nullptr);
    QCOMPARE(widget->pcmTimestamp(direct), 10000000LL);
    widget->stopRecorde();
    // Not recording: nothing.
    widget->setAudioData(direct, block, 44100, 2, 0, nullptr);
    // The stamp from before the stop stays, which shows that the block was ignored.
    QCOMPARE(widget->pcmTimestamp(direct), 10000000LL);
    // With a recorder facade, every block goes to it and not to the PCM source (an idle facade drops
    // it; the facade's own tests follow blocks into a running recorder).
    ZvObsRecorder recorder;
    widget->setRecorder(&recorder);
    widget->setAudioData(direct, block, 44100, 2, 0, nullptr);
    QCOMPARE(widget->pcmTimestamp(direct), 10000000LL);
    widget->setTimeAudioData(direct, block, 44100, 2, 441, 5);
    // The recorder is a local declared after the widget, so it is destroyed first. It is detached
    // here so that the widget does not keep a pointer to it.
    widget->setRecorder(nullptr);
    widget->destroyAudioSource(direct);

    // Channels 11 to 63 taken: no source.
    QList<obs_source_t*> taken;
    for (int channel = 11; channel < 64; ++channel) {
        // Returns a counted reference for a channel in use. With the reference from creating a
        // source for a free one, the list holds one for each channel, released at the end.
        obs_source_t* source = obs_get_output_source(channel);
        if (!source) {
            source = obs_source_create_private("pcm_source", "taken", nullptr);
            obs_set_output_source(channel, source);
        }
        taken << source;
    }
    // The search runs from 11 to 63, so 64 means that no channel is free.
    QCOMPARE(widget->getSpaceChannel(), 64);
    QCOMPARE(widget->addAudioSource(), QString());
    for (int channel = 11; channel < 64; ++channel) obs_set_output_source(channel, nullptr);
    for (obs_source_t* source : taken) obs_source_release(source);
}

void TestPreviewWidget::pcmThreadStartsAtTheFifthBlock() {
    auto widget = makeWidget();
    const QString name = widget->addAudioSource();
    ZvPcmThread thread;
    const QByteArray block(480 * 2 * 2, char(0));
    // Four blocks of 10 ms are just queued; the fifth starts the thread, which then begins with 50
    // ms in hand.
    for (int n = 0; n < 4; ++n) thread.setAudioData(name, block, 48000, 2);
    QVERIFY(!thread.isRunning());
    thread.setAudioData(name, block, 48000, 2);
    QVERIFY(thread.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(thread.handed(), 5, kLimitMs);
    // The first block is stamped 0, so the fifth is at 4 * 10 ms, or 40000000 ns. The count of 5
    // shows that the blocks queued before the start were handed on too.
    QCOMPARE(thread.lastTimestamp(), 40000000ULL);
    thread.setAudioData(name, block + block, 48000, 2);
    QTRY_COMPARE_WITH_TIMEOUT(thread.droppedLong(), 1, kLimitMs);
    thread.stopThread();
    // A QThread must not be destroyed while it runs, and this one is a local, so the test waits
    // for its end.
    QVERIFY(thread.wait(kLimitMs));
}

void TestPreviewWidget::deviceAudio() {
    if (!obs_source_is_exist("coreaudio_output_capture") || !obs_source_is_exist("coreaudio_input_capture"))
        QSKIP("the engine has no sound capture kinds here");
    auto widget = makeWidget();
    widget->resetAudio();
    // Channel 1 holds the desktop sound and channel 3 the microphone. Both calls add a reference,
    // released at the end of the test.
    obs_source_t* desktop = obs_get_output_source(1);
    obs_source_t* aux = obs_get_output_source(3);
    QVERIFY(desktop && aux);
    QCOMPARE(QString(obs_source_get_name(desktop)), QString("Basic.DesktopDevice1"));
    QCOMPARE(QString(obs_source_get_unversioned_id(desktop)), QString("coreaudio_output_capture"));
    QCOMPARE(QString(obs_source_get_unversioned_id(aux)), QString("coreaudio_input_capture"));
    // The same device again keeps the source.
    widget->resetAudio();
    obs_source_t* again = obs_get_output_source(1);
    // The first source is still held, so an equal pointer means the same source and not a new one
    // at a reused address.
    QCOMPARE(again, desktop);
    obs_source_release(again);
    // The device name "disabled" must empty the channel and not make a source for it.
    widget->ResetAudioDevice("coreaudio_input_capture", "disabled", "Basic.AuxDevice1", 3);
    obs_source_t* none = obs_get_output_source(3);
    QVERIFY(!none);
    obs_source_release(desktop);
    obs_source_release(aux);
}

void TestPreviewWidget::busyGuiThreadGetsTheNewestFrame() {
    auto widget = makeWidget();
    widget->changeCurrentScene(widget->addScene(false));
    FrameWatch frames(widget.get());
    widget->startGetWholeVideo(true);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count > 0, kLimitMs);
    const std::uint64_t droppedBefore = widget->droppedVideoFrames();
    const int before = frames.count;
    QThread::msleep(1000);  // the GUI thread is busy
    QCoreApplication::processEvents();
    // During the sleep, frames replace one another in the waiting place, so one is delivered
    // afterwards. A second may arrive while events are being handled.
    QVERIFY2(frames.count - before <= 2, qPrintable(QString::number(frames.count - before)));
    QVERIFY(frames.count - before >= 1);
    // The frames replaced during that second are counted as dropped; without such replacing they
    // would pile up in the event queue.
    QVERIFY(widget->droppedVideoFrames() - droppedBefore >= 10);
}

// Widgets need a QApplication, so the application type is given to the main macro.
ZV_TEST_MAIN_WITH(QApplication, TestPreviewWidget)
#include "tst_previewwidget.moc"
