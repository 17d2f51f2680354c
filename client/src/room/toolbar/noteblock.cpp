/*
 * Ties a text field and a picture box to one saved flag. Both are held in QPointers, which turn
 * null when the widget tree deletes the widgets, hence the null checks.
 */
#include "room/toolbar/noteblock.h"

#include <QDebug>

#include "common/autoheighttextedit.h"
#include "room/toolbar/noteimagewidget.h"

NoteBlock::NoteBlock(QObject* parent) : QObject(parent) {}

void NoteBlock::newBlock(AutoHeightTextEdit* edit, NoteImageWidget* picture) {
    m_edit = edit;
    m_picture = picture;
    m_saved = false;
    if (m_picture) m_picture->setEditable(true);
}

void NoteBlock::addBlock(AutoHeightTextEdit* edit, NoteImageWidget* picture) {
    m_edit = edit;
    m_picture = picture;
    m_saved = true;
    if (m_edit) m_edit->setReadOnly(true);
    if (m_picture) {
        m_picture->setIsSave(true);
        m_picture->setEditable(false);
    }
}

// True locks the widgets only while both exist; false changes the flag alone and unlocks nothing.
void NoteBlock::setSaved(bool saved) {
    m_saved = saved;
    qDebug() << "note block saved:" << (saved ? "true" : "false");
    if (!saved || !m_edit || !m_picture) return;
    m_edit->setReadOnly(true);
    m_picture->setIsSave(true);
    m_picture->setEditable(false);
}

// Deleting a null pointer does nothing, so this also works after the widgets are gone.
void NoteBlock::remove() {
    delete m_edit.data();
    delete m_picture.data();
}

QString NoteBlock::plainText() const { return m_edit ? m_edit->toPlainText() : QString(); }

QByteArray NoteBlock::imageData() const { return m_picture ? m_picture->getImageData("jpg") : QByteArray(); }
