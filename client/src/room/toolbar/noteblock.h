#pragma once

#include <QObject>
#include <QPointer>

class AutoHeightTextEdit;
class NoteImageWidget;

// One block of a class note: its text field, its picture box (both owned by the note view's widget
// tree) and whether it is stored on the server.
class NoteBlock : public QObject {
    Q_OBJECT
public:
    explicit NoteBlock(QObject* parent = nullptr);

    // A block the user is writing: unsaved, its picture can be deleted.
    void newBlock(AutoHeightTextEdit* edit, NoteImageWidget* picture);
    // A block read from the server: saved, read-only.
    void addBlock(AutoHeightTextEdit* edit, NoteImageWidget* picture);
    void setSaved(bool saved);
    bool isSaved() const { return m_saved; }
    // Deletes the text field and the picture box.
    void remove();

    AutoHeightTextEdit* edit() const { return m_edit; }
    NoteImageWidget* picture() const { return m_picture; }
    // The text as the note text carries it: plain, lines separated by a line feed.
    QString plainText() const;
    // The picture as it is uploaded: JPEG at the encoder's default quality, full resolution.
    QByteArray imageData() const;

private:
    QPointer<AutoHeightTextEdit> m_edit;
    QPointer<NoteImageWidget> m_picture;
    bool m_saved = false;
};
