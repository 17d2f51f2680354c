#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class AutoHeightTextEdit;
class NoteBlock;
class NoteImageWidget;

// The blocks of the open class note in display order, and its save: the pictures of the unsaved
// blocks are uploaded one after the other, then the note text of those blocks is sent. The save
// runs on in the event loop and ends with saved(bool).
class NoteObject : public QObject {
    Q_OBJECT
public:
    struct Timings {
        // Each upload and the note's own save fail when their result has not come by then.
        int stepLimitMs = 60000;
    };
    // The note text travels in the request line, which servers refuse beyond about 8 KB: blocks
    // whose text percent-encoded would pass this go in a note_add of their own (each one a note
    // entry of its own on the server; a single block is always sent whole).
    static constexpr int kMaxEncodedNoteText = 6000;

    explicit NoteObject(QObject* parent = nullptr);
    NoteObject(QObject* parent, const Timings& timings);
    ~NoteObject() override;

    void newBlock(AutoHeightTextEdit* edit, NoteImageWidget* picture);
    void addBlock(AutoHeightTextEdit* edit, NoteImageWidget* picture);
    // Removes every block with its widgets.
    void clear();

    // Starts a save; false (and nothing starts) while one runs. With no unsaved block it ends with
    // saved(true) and sends nothing.
    bool save();
    bool isSaving() const { return m_saving; }
    int blockCount() const { return m_blocks.size(); }
    int unsavedCount() const;
    const QList<NoteBlock*>& blocks() const { return m_blocks; }

signals:
    // The end of a save: true when the server stored the note (every block sent is saved now).
    void saved(bool ok);

private:
    NoteBlock* attach(NoteImageWidget* picture);
    void removeBlock(NoteBlock* block);
    void uploadNext();
    void onUploaded(const QByteArray& data, const QString& url);
    void sendNote();
    void onNoteAdded(bool ok, const QString& content);
    void finish(bool ok);

    const Timings m_timings;
    QList<NoteBlock*> m_blocks;

    // The running save.
    bool m_saving = false;
    QList<QPointer<NoteBlock>> m_pending;
    QPointer<NoteBlock> m_uploading;
    QByteArray m_uploadData;
    // Written blocks not sent yet, and their blocks.
    QStringList m_contents;
    QList<QPointer<NoteBlock>> m_sent;
    // The note_add under way: its text and its blocks.
    QString m_noteText;
    QList<QPointer<NoteBlock>> m_sending;
    QTimer m_stepLimit;
    QMetaObject::Connection m_listening;
};
