#include "room/toolbar/notewidget.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "wapper/apiwrapper.h"

NoteWidget::NoteWidget(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 4, 0);
    auto* scrollArea = new QScrollArea(this);
    scrollArea->setObjectName("scrollArea");
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidgetResizable(true);
    auto* contents = new QWidget(scrollArea);
    contents->setObjectName("noteContents");
    auto* contentsLayout = new QVBoxLayout(contents);
    m_blocks = new QVBoxLayout();
    contentsLayout->addLayout(m_blocks);
    contentsLayout->addStretch();
    scrollArea->setWidget(contents);
    layout->addWidget(scrollArea);
    connect(ApiWrapper::instance(), &ApiWrapper::noteDetails, this, &NoteWidget::onNoteDetails);
}

void NoteWidget::setNote(QString octId) {
    m_octId = octId;
    clearBlocks();
    ApiWrapper::instance()->callNoteSelect(octId);
}

void NoteWidget::onNoteDetails(QString id, QVariantMap, QVariantList notes) {
    if (id != m_octId) return;
    clearBlocks();
    for (const QVariant& note : notes) {
        auto* text = new QLabel(note.toMap().value("note_content").toString(), this);
        text->setObjectName("noteText");
        text->setWordWrap(true);
        m_blocks->addWidget(text);
    }
}

void NoteWidget::clearBlocks() {
    while (QLayoutItem* item = m_blocks->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}
