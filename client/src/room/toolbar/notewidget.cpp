/*
 * Fills the column of a class note from two sources, the web API's answer and pixmaps handed in.
 * setNote empties the column and sends the request; the answer returns through ApiWrapper's signal
 * to onNoteDetails, which passes the entries to addDetail. addDetail and addPixmap share
 * newTextField, newPicture and appendBlock, then hand the pair to the NoteObject model, which does
 * the saving. Image width and the no-save style are read while a block is built, so they must be
 * set before it is added.
 */
#include "room/toolbar/notewidget.h"

#include <QDateTime>
#include <QDebug>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include "common/autoheighttextedit.h"
#include "common/serverconfig.h"
#include "room/toolbar/noteimagewidget.h"
#include "room/toolbar/notetext.h"
#include "room/toolbar/notewidgetform.h"
#include "wapper/apiwrapper.h"

static_assert(NoteWidget::Timings{}.scrollMs == 100, "new blocks scroll into view 100 ms later");

namespace {
const char kNoSaveTextStyle[] = "border-top: 1px solid #ededed; padding-top: 26px;";
}  // namespace

NoteWidget::NoteWidget(QWidget* parent) : NoteWidget(parent, Timings()) {}

NoteWidget::NoteWidget(QWidget* parent, const Timings& timings)
    : QWidget(parent), ui(new Ui_NoteWidget), m_timings(timings) {
    ui->setupUi(this);
    ui->widgetInfo->hide();
    m_model = new NoteObject(this, m_timings.save);
    connect(m_model, &NoteObject::saved, this, &NoteWidget::saved);
    connect(ApiWrapper::instance(), &ApiWrapper::noteDetails, this, &NoteWidget::onNoteDetails);
    // Counts the items the form itself put in the layout. setNote removes everything from this
    // index on, so it must be taken before the first block is appended.
    m_initialCount = ui->noteLayout->count();
    QScrollBar* bar = ui->scrollArea->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (value != bar->maximum()) m_followBottom = false;
    });
    // A growing range leaves the bar's value as it was, so no valueChanged comes to end the
    // following, and the bar can be moved to the new end here.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_followBottom) bar->setValue(maximum);
    });
}

// The form object holds plain pointers; the widgets are children of this one and go with it.
NoteWidget::~NoteWidget() { delete ui; }

bool NoteWidget::isAllowedPictureAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty()) return false;
    const QString host = url.host().toLower();
    // A host "pics" with port 8443 matches a setting of "pics" or "pics:8443". Without a port in
    // the address, port() is -1 and both strings are "pics", so a setting of "pics:443" does not
    // match.
    const QString hostPort = url.port() < 0 ? host : host + ':' + QString::number(url.port());
    const ServerConfig config;
    for (const QString& allowed : config.contentHosts() + config.uploadHosts()) {
        if (allowed.compare(host, Qt::CaseInsensitive) == 0 || allowed.compare(hostPort, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void NoteWidget::setEditable(bool flag) {
    m_editable = flag;
    if (flag) setNote(ApiWrapper::instance()->octId());
}

void NoteWidget::setNote(QString octId) {
    // Set before the request goes out, because onNoteDetails compares the answer's id with it.
    m_octId = octId;
    m_serverBlocks = 0;
    m_followBottom = false;
    // The model lets go of the blocks before the loop below deletes their widgets.
    m_model->clear();
    // What is left after the blocks' widgets: the spacings of the list style.
    while (ui->noteLayout->count() > m_initialCount) {
        // Taking an item moves the later ones down, so the index stays the same. The layout item
        // does not own its widget, hence two deletes; for a spacing widget() is null and the first
        // does nothing.
        QLayoutItem* item = ui->noteLayout->takeAt(m_initialCount);
        delete item->widget();
        delete item;
    }
    ApiWrapper::instance()->callNoteSelect(octId);
}

void NoteWidget::onNoteDetails(QString id, QVariantMap info, QVariantList notes) {
    qDebug() << "note details for" << id << "shown class" << m_octId << "entries" << notes.size();
    // An answer that comes after the view moved on to another class would mix two notes.
    if (id != m_octId) return;
    if (!m_editable) showHeader(info);
    for (const QVariant& entry : notes) addDetail(entry.toMap());
}

void NoteWidget::showHeader(const QVariantMap& info) {
    ui->labelCourse->setText(info.value("course_name").toString());
    const QDateTime start = QDateTime::fromSecsSinceEpoch(info.value("start_time_id").toLongLong());
    const QDateTime end = QDateTime::fromSecsSinceEpoch(info.value("end_time_id").toLongLong());
    // One arg call with all the values fills the places in a single pass, so a "%2" inside a
    // teacher's name stays as it is.
    ui->labelDetail->setText(QString("%1 %2 %3-%4")
                                 .arg(info.value("teacher_name").toString(), start.toString("yyyy-MM-dd"),
                                      start.toString("hh:mm"), end.toString("hh:mm")));
    ui->widgetInfo->show();
}

void NoteWidget::addDetail(const QVariantMap& note) {
    const QList<NoteText::Block> blocks = NoteText::read(note.value("note_content").toString());
    qDebug() << "note entry with" << blocks.size() << "blocks";
    int dropped = 0;
    for (const NoteText::Block& block : blocks) {
        // The count runs over all entries since setNote: with 490 blocks shown, an entry of 25
        // adds 10 and drops 15. The loop goes on past the limit to count the dropped ones for the
        // log.
        if (m_serverBlocks >= kMaxServerBlocks) {
            ++dropped;
            continue;
        }
        ++m_serverBlocks;
        AutoHeightTextEdit* edit = newTextField(block.text);
        NoteImageWidget* picture = newPicture();
        appendBlock(edit, picture);
        picture->setMode(ImageWidget::Fit);
        // A refused address costs the block just its picture; the text is shown and the pair still
        // joins the model.
        if (isAllowedPictureAddress(block.address))
            picture->setUrl(m_imageWidth, block.address);
        else
            qWarning() << "note picture not fetched: its address is not on a content or upload host:" << block.address;
        m_model->addBlock(edit, picture);
    }
    if (dropped > 0) qWarning() << "note view full:" << dropped << "blocks of the server's dropped";
    updatePlaceholder();
    QTimer::singleShot(m_timings.scrollMs, this, &NoteWidget::goNew);
}

void NoteWidget::addPixmap(const QPixmap& pixmap) {
    if (pixmap.isNull()) {
        qWarning() << "no picture: no note block added";
        return;
    }
    AutoHeightTextEdit* edit = newTextField(tr("Nothing"));
    NoteImageWidget* picture = newPicture();
    appendBlock(edit, picture);
    picture->setMode(ImageWidget::Fit);
    picture->setPixmap(pixmap);
    // Keeps the proportions at the set width, rounded down: a 980x490 grab at width 196 becomes
    // 196x98.
    if (pixmap.width() != 0) picture->setFixedSize(m_imageWidth, pixmap.height() * m_imageWidth / pixmap.width());
    edit->setFocus(Qt::OtherFocusReason);
    // The title stands until the student writes one: typing replaces it rather than adding to it.
    edit->selectAll();
    m_model->newBlock(edit, picture);
    updatePlaceholder();
    QTimer::singleShot(m_timings.scrollMs, this, &NoteWidget::goNew);
}

AutoHeightTextEdit* NoteWidget::newTextField(const QString& text) {
    auto* edit = new AutoHeightTextEdit(this);
    // Note texts are plain: markup from the server or a paste shows as typed and loads nothing.
    edit->setAcceptRichText(false);
    edit->setPlainText(text);
    if (m_noSave) edit->setStyleSheet(kNoSaveTextStyle);
    return edit;
}

NoteImageWidget* NoteWidget::newPicture() {
    auto* picture = new NoteImageWidget(this);
    picture->setNoSaveShow(m_noSave);
    connect(picture, &NoteImageWidget::doubleClicked, this, &NoteWidget::onDoubleClicked);
    return picture;
}

void NoteWidget::appendBlock(AutoHeightTextEdit* edit, NoteImageWidget* picture) {
    ui->noteLayout->addWidget(edit);
    ui->noteLayout->addWidget(picture);
    if (m_noSave) ui->noteLayout->addSpacing(kNoSaveSpacing);
    // Shown now rather than when the layout next runs: a new block's field takes the focus at once.
    edit->show();
    picture->show();
}

// Reads the model's count, so it must run after addBlock or newBlock.
void NoteWidget::updatePlaceholder() { ui->widgetPlacer->setVisible(m_model->blockCount() == 0 && m_editable); }

bool NoteWidget::saveAll() { return m_model->save(); }

void NoteWidget::goNew() {
    QScrollBar* bar = ui->scrollArea->verticalScrollBar();
    bar->setValue(bar->maximum());
    // From here the scroll bar connections made in the constructor hold the list at its end.
    m_followBottom = true;
}

void NoteWidget::onDoubleClicked(bool flag) {
    // Checked at the double click, so setScaled also acts on pictures already shown.
    if (!m_scaled) return;
    // A direct call has no sender and does nothing.
    auto* picture = qobject_cast<NoteImageWidget*>(sender());
    if (!picture) return;
    if (flag)
        picture->restore();
    else
        picture->scaledTo(0);
}
