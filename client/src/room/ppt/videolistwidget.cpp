/*
 * Builds and runs one video tile, filled by setData from a library record or by setDataUplod from
 * a file being uploaded. Both store the name, spread it over two labels through setText and choose
 * a picture through setIconType, but only setData stores an address and an id. Opening and
 * deleting test those two fields first: a double click then passes address and name on by signal,
 * while the delete button calls the web API directly.
 */
#include "room/ppt/videolistwidget.h"

#include <QDebug>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/libraryfile.h"
#include "room/ppt/fileitemprogress.h"
#include "room/ppt/videofileback.h"
#include "wapper/apiwrapper.h"

namespace {

// The width is fixed from the start, so setText can measure against it before the tile has been
// laid out or shown.
QLabel* nameLine(QWidget* parent, const char* name) {
    auto* label = new QLabel("TextLabel", parent);
    label->setObjectName(name);
    label->setFixedSize(140, 19);
    label->setAlignment(Qt::AlignCenter);
    QFont font("微软雅黑");
    font.setPointSize(9);
    label->setFont(font);
    return label;
}

}  // namespace

VideoListWidget::VideoListWidget(QWidget* parent) : QWidget(parent) {
    setObjectName("VideoListWidget");
    setWindowTitle("Form");
    setFixedSize(140, 140);
    m_inner = new QWidget(this);
    m_inner->setObjectName("widget");
    m_inner->setGeometry(0, 0, 140, 140);
    m_inner->setAttribute(Qt::WA_StyledBackground);
    m_inner->setStyleSheet("background-color: white");
    auto* column = new QVBoxLayout(m_inner);
    column->setSpacing(0);
    column->setContentsMargins(0, 10, 0, 10);
    m_icon = new QLabel(m_inner);
    m_icon->setObjectName("labelicon");
    m_icon->setFixedSize(80, 80);
    m_icon->setScaledContents(true);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_line1 = nameLine(m_inner, "labelLine1");
    m_line2 = nameLine(m_inner, "labelLine2");
    column->addWidget(m_line1);
    column->addWidget(m_line2);

    // Children made later are stacked above earlier ones, so the back, the progress overlay and
    // the delete button lie over m_inner without taking space in its column.
    m_back = new VideoFileBack(this);
    m_back->hide();
    m_progress = new FileItemProgress(this);
    m_progress->setGeometry(0, 0, 140, 140);
    m_progress->hide();
    m_delete = new QPushButton(this);
    m_delete->setObjectName("pushButtonDelete");
    m_delete->setFixedSize(19, 19);
    m_delete->setStyleSheet("border: none; background-image: url(:/image/deleteFile.jpg)");
    // The tile is 140 wide, so x is 121 and the 19-pixel button ends flush with the right edge.
    m_delete->move(width() - 19, 0);
    m_delete->hide();
    connect(m_delete, &QPushButton::clicked, this, &VideoListWidget::onDeleteButton);
}

void VideoListWidget::setData(const QVariantMap& record) {
    qDebug() << "cloud-video tile" << record;
    m_name = record.value("video_name").toString();
    setText(m_name);
    m_address = record.value("video_url").toString();
    // Taken from the address rather than from the name, so a video_name without an extension still
    // gets the right picture.
    m_type = LibraryFile::extensionOf(m_address);
    setIconType(m_type);
    m_id = record.value("v_id").toString();
}

void VideoListWidget::setDataUplod(const QString& name, const QString& type, int size) {
    m_name = name;
    m_type = type;
    setText(name);
    setIconType(type);
    m_progress->show();
    m_progress->raise();
    m_progress->setRange(0, size);
}

void VideoListWidget::setText(const QString& text, Qt::Alignment alignment) {
    m_line1->setAlignment(alignment);
    m_line2->setAlignment(alignment);
    setText(text);
}

// Looks for the shortest prefix that is too wide for the first line; one character less is what
// fits. With 12 characters of which 8 fit, the loop stops at k = 9 and split is 8; the other 4 go
// to the second line, elided if too long. If all fit, or the text is empty, k passes the size and
// the second line is cleared.
void VideoListWidget::setText(const QString& text) {
    const QFontMetrics first(m_line1->font());
    int k = 1;
    while (k <= text.size() && first.horizontalAdvance(text.left(k)) <= m_line1->width()) ++k;
    if (k > text.size()) {
        m_line1->setText(text);
        m_line2->setText(QString());
        return;
    }
    // If not even one character fits, k is 1; the first line still takes that character rather
    // than staying empty.
    const int split = qMax(k - 1, 1);
    m_line1->setText(text.left(split));
    const QFontMetrics second(m_line2->font());
    m_line2->setText(second.elidedText(text.mid(split), Qt::ElideRight, m_line2->width()));
}

void VideoListWidget::setIconType(const QString& type) {
    static const QHash<QString, QString> pictures{{"avi", ":/img/img/format_avi.png"},
                                                  {"flv", ":/img/img/format_flv.png"},
                                                  {"mp4", ":/img/img/format_mp4.png"},
                                                  {"mkv", ":/img/img/format_mkv.png"}};
    // Case does not matter, and an unknown or empty type shows the mp4 picture.
    const QString picture = pictures.value(type.toLower(), ":/img/img/format_mp4.png");
    m_icon->setPixmap(QPixmap(picture));
    // A pixmap does not remember its resource path, so the path is kept as a property.
    m_icon->setProperty("picture", picture);
}

void VideoListWidget::OpenVideoFile() {
    // An upload tile is not in the library yet: there is nothing to open.
    if (m_address.isEmpty() || m_id.isEmpty()) {
        qDebug() << "cloud-video tile without address or id not opened:" << m_name;
        return;
    }
    emit SendVideoInfo(m_address, m_name);
}

void VideoListWidget::onDeleteButton() {
    if (m_address.isEmpty() || m_id.isEmpty()) {
        qDebug() << "cloud-video tile without address or id not deleted:" << m_name;
        return;
    }
    ApiWrapper::instance()->callRemoveVideoCourseware(m_id);
}

void VideoListWidget::enterEvent(QEvent* event) {
    QWidget::enterEvent(event);
    m_delete->show();
    // setDataUplod raises the progress overlay over the whole tile; without this the button would
    // stay hidden beneath it.
    m_delete->raise();
    m_inner->setStyleSheet("background-color: rgb(241, 241, 241);");
}

void VideoListWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_delete->hide();
    m_inner->setStyleSheet("background-color: white");
}

void VideoListWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    OpenVideoFile();
}
