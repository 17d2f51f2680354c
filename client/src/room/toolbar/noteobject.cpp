/*
 * Keeps the list of note blocks and runs a save as a chain of asynchronous steps. save() collects
 * the unsaved blocks, uploadNext and onUploaded alternate until no picture is left, then sendNote
 * and onNoteAdded alternate until the written texts are sent; finish() ends the chain and emits
 * the outcome. One timer and one connection serve whichever request is under way, so a step drops
 * both before the next begins.
 */
#include "room/toolbar/noteobject.h"

#include <QDebug>
#include <QUrl>

#include "room/toolbar/noteblock.h"
#include "room/toolbar/noteimagewidget.h"
#include "room/toolbar/notetext.h"
#include "wapper/apiwrapper.h"

static_assert(NoteObject::Timings{}.stepLimitMs == 60000, "an upload or the save fails after a minute");

NoteObject::NoteObject(QObject* parent) : NoteObject(parent, Timings()) {}

NoteObject::NoteObject(QObject* parent, const Timings& timings) : QObject(parent), m_timings(timings) {
    m_stepLimit.setSingleShot(true);
    connect(&m_stepLimit, &QTimer::timeout, this, [this] {
        qWarning() << "note save: no result within" << m_timings.stepLimitMs << "ms";
        finish(false);
    });
}

NoteObject::~NoteObject() { disconnect(m_listening); }

NoteBlock* NoteObject::attach(NoteImageWidget* picture) {
    auto* block = new NoteBlock(this);
    m_blocks.append(block);
    // The block is the connection's context object, so deleting it also cuts the link to the
    // picture.
    if (picture) connect(picture, &NoteImageWidget::closeImage, block, [this, block] { removeBlock(block); });
    return block;
}

void NoteObject::newBlock(AutoHeightTextEdit* edit, NoteImageWidget* picture) {
    attach(picture)->newBlock(edit, picture);
}

void NoteObject::addBlock(AutoHeightTextEdit* edit, NoteImageWidget* picture) {
    attach(picture)->addBlock(edit, picture);
}

void NoteObject::removeBlock(NoteBlock* block) {
    // A block no longer in the list is already on its way out; going on would delete it twice.
    if (!m_blocks.removeAll(block)) return;
    // The picture's delete button is still delivering its click: the widgets go once it has returned.
    QMetaObject::invokeMethod(
        block,
        [block] {
            block->remove();
            delete block;
        },
        Qt::QueuedConnection);
}

void NoteObject::clear() {
    const QList<NoteBlock*> blocks = m_blocks;
    m_blocks.clear();
    for (NoteBlock* block : blocks) {
        block->remove();
        delete block;
    }
}

int NoteObject::unsavedCount() const {
    int count = 0;
    for (const NoteBlock* block : m_blocks) count += block->isSaved() ? 0 : 1;
    return count;
}

bool NoteObject::save() {
    if (m_saving) {
        qDebug() << "note save refused: one is running";
        return false;
    }
    m_saving = true;
    m_pending.clear();
    m_contents.clear();
    m_sent.clear();
    for (NoteBlock* block : m_blocks) {
        if (!block->isSaved()) m_pending.append(block);
    }
    // The outcome always comes after save() has returned, also when there is nothing to send.
    QMetaObject::invokeMethod(this, &NoteObject::uploadNext, Qt::QueuedConnection);
    return true;
}

void NoteObject::uploadNext() {
    if (!m_saving) return;
    // Blocks removed since the save began are left out.
    while (!m_pending.isEmpty() && !m_blocks.contains(m_pending.first().data())) m_pending.removeFirst();
    if (m_pending.isEmpty()) {
        sendNote();
        return;
    }
    m_uploading = m_pending.takeFirst();
    m_uploadData = m_uploading->imageData();
    ApiWrapper* api = ApiWrapper::instance();
    // Listening starts before the call: a result reported during the call counts as well.
    m_listening = connect(api, &ApiWrapper::uploadNoteImageFinished, this, &NoteObject::onUploaded);
    m_stepLimit.start(m_timings.stepLimitMs);
    api->callNoteImageUpload(m_uploadData, "jpg");
}

void NoteObject::onUploaded(const QByteArray& data, const QString& url) {
    // Only the result for these very bytes is this upload's.
    if (!m_saving || data != m_uploadData) return;
    disconnect(m_listening);
    m_stepLimit.stop();
    if (url.isEmpty()) {
        qWarning() << "note save: a picture upload failed";
        finish(false);
        return;
    }
    // A block removed during its upload is left out without failing the save. Both lists grow
    // together, so the same index means the same block; sendNote relies on that when it cuts them.
    if (m_uploading && m_blocks.contains(m_uploading.data())) {
        m_contents << NoteText::writeBlock(m_uploading->plainText(), url);
        m_sent << m_uploading;
    }
    m_uploading.clear();
    uploadNext();
}

void NoteObject::sendNote() {
    if (m_contents.isEmpty()) {
        finish(true);
        return;
    }
    // As many blocks as the request line takes, at least one.
    const int separator = int(qstrlen(NoteText::kSeparator));
    int count = 0;
    int encoded = 0;
    while (count < m_contents.size()) {
        // The separator counts from the second block on. Encoded sizes of 3500, 2000 and 1000 put
        // the first two in one part, as the third would pass 6000; a single block of 7000 still
        // goes, because the limit is not tested while count is 0.
        const int next = QUrl::toPercentEncoding(m_contents.at(count)).size() + (count > 0 ? separator : 0);
        if (count > 0 && encoded + next > kMaxEncodedNoteText) break;
        encoded += next;
        ++count;
    }
    const QStringList part = m_contents.mid(0, count);
    m_contents = m_contents.mid(count);
    m_sending = m_sent.mid(0, count);
    m_sent = m_sent.mid(count);
    qDebug() << "note contents" << part << "blocks left for the next part" << m_contents.size();
    m_noteText = NoteText::join(part);
    ApiWrapper* api = ApiWrapper::instance();
    // Queued, so a reply emitted during callNoteSave is handled after this method has returned and
    // the two methods do not nest.
    m_listening = connect(api, &ApiWrapper::noteAdded, this, &NoteObject::onNoteAdded, Qt::QueuedConnection);
    m_stepLimit.start(m_timings.stepLimitMs);
    api->callNoteSave(m_noteText);
}

void NoteObject::onNoteAdded(bool ok, const QString& content) {
    // Only the reply for the text sent ends the save.
    if (!m_saving || content != m_noteText) return;
    if (!ok) {
        finish(false);
        return;
    }
    qDebug() << "note saved";
    // Blocks of an accepted part stay saved even if a later part fails; those deleted meanwhile
    // are null here.
    for (const QPointer<NoteBlock>& block : qAsConst(m_sending)) {
        if (block) block->setSaved(true);
    }
    m_sending.clear();
    disconnect(m_listening);
    m_stepLimit.stop();
    sendNote();
}

// The state is reset before the signal goes out, so a slot on saved() can start the next save at
// once.
void NoteObject::finish(bool ok) {
    disconnect(m_listening);
    m_stepLimit.stop();
    m_saving = false;
    m_pending.clear();
    m_uploading.clear();
    m_uploadData.clear();
    m_contents.clear();
    m_sent.clear();
    m_sending.clear();
    m_noteText.clear();
    emit saved(ok);
}
