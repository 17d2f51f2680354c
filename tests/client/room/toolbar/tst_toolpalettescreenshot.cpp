// What the drawing palette's tool buttons show on a real X display (Xvfb): a checked tool its
// picture's right frame, an unchecked one the left, compared with the picture's halves.
#include <QAbstractButton>
#include <QtTest>

#include "../../widgets/screenshotsupport.h"
#include "clienttestmain.h"
#include "common/widgetresources.h"
#include "room/toolbar/covtoolbarfloatdlg.h"
#include "room/toolbar/covtoolbarpopup.h"

namespace {

// The mean difference per colour channel between two pictures of the same size.
double meanDifference(const QImage& a, const QImage& b) {
    // One common format gives both pictures the same 8-bit channels, whatever they were loaded or
    // grabbed as.
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    return double(sum) / (3.0 * left.width() * left.height());
}

}  // namespace

class ToolPaletteScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A failure here keeps Qt from running the case at all, so no pictures are judged on
        // another platform.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        zvInitWidgetResources();
    }

    void checkedToolsShowTheirRightFrame() {
        QWidget host;
        host.setObjectName("host");
        // The selector names the host alone, so the background does not spread to the palette's
        // widgets.
        host.setStyleSheet("#host { background-color: #e9edf2; }");
        host.setAttribute(Qt::WA_StyledBackground);
        host.setWindowFlags(Qt::FramelessWindowHint);
        host.setGeometry(20, 20, 120, 420);
        auto* palette = new COvToolBarFloatDlg(&host);
        palette->move(30, 20);
        // setChecked() emits no clicked(), so the line is highlighted without being pressed as a
        // user would.
        palette->button(COvToolBarFloatDlg::TOOL_LINE)->setChecked(true);
        host.show();
        // Before the window is exposed its contents may not have been painted yet.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage shot = screenshot(&host);
        QVERIFY(shot.save(QDir(screenshotOutputDir()).filePath("toolpalette.png")));

        const struct {
            int id;
            const char* picture;
        } tools[] = {{COvToolBarFloatDlg::TOOL_PEN, "tool_pen"},      {COvToolBarFloatDlg::TOOL_TEXT, "tool_text"},
                     {COvToolBarFloatDlg::TOOL_LINE, "tool_line"},    {COvToolBarFloatDlg::TOOL_CIRCLE, "tool_circle"},
                     {COvToolBarFloatDlg::TOOL_ERASER, "tool_earse"}, {COvToolBarFloatDlg::TOOL_CLEAR, "tool_clear"}};
        for (const auto& tool : tools) {
            QAbstractButton* button = palette->button(tool.id);
            // The picture covers the host, so the button's place in host coordinates is also its
            // place in the picture.
            const QImage shown = shot.copy(QRect(button->mapTo(&host, QPoint(0, 0)), button->size()));
            const QImage picture(QString(":/btn/btn/%1.png").arg(tool.picture));
            QCOMPARE(picture.size(), QSize(92, 60));
            // The 92 pixels are two frames of 46: the plain one starts at x 0, the highlighted one
            // at 46.
            const QImage plain = picture.copy(0, 0, 46, 60);
            const QImage highlighted = picture.copy(46, 0, 46, 60);
            const bool checked = button->isChecked();
            // Each button is judged by its own state, so the line is held against the right frame
            // and the other five against the left.
            const double toOwn = meanDifference(shown, checked ? highlighted : plain);
            const double toOther = meanDifference(shown, checked ? plain : highlighted);
            // The first limit leaves room for small drawing differences. The second makes sure the
            // two frames differ enough for the first to mean anything.
            QVERIFY2(
                toOwn < 4 && toOther > 20,
                qPrintable(
                    QString("%1: %2 from its frame, %3 from the other").arg(tool.picture).arg(toOwn).arg(toOther)));
        }

        // The popup beside the line button, for review.
        palette->preparePopup();
        // The popup is a window of its own, so it is placed in global coordinates.
        palette->popup()->move(host.mapToGlobal(QPoint(0, 0)) + QPoint(0, 20));
        palette->popup()->showPopup(COvToolBarPopup::POPUP_PEN);
        QVERIFY(QTest::qWaitForWindowExposed(palette->popup()));
        // Only saved, not compared with anything.
        QVERIFY(screenshot(palette->popup()).save(QDir(screenshotOutputDir()).filePath("toolpopup.png")));
    }
};

ZV_QTEST_MAIN(ToolPaletteScreenshotTest)
#include "tst_toolpalettescreenshot.moc"
