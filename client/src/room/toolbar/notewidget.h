#pragma once

#include <QPixmap>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include "room/toolbar/noteobject.h"

class Ui_NoteWidget;
class NoteImageWidget;
class AutoHeightTextEdit;

// The class note of one lesson as a scrolling column of blocks, each a text above a picture. In the
// classroom it is editable (new blocks from screen grabs, saved on request); on the finished-lessons
// page it is read-only, under a header, with pictures that zoom.
class NoteWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultImageWidth = 196;
    // A view shows at most this many blocks of the server's; the rest are logged and dropped.
    static constexpr int kMaxServerBlocks = 500;
    // Space after each block in the read-only list style.
    static constexpr int kNoSaveSpacing = 30;

    struct Timings {
        // After new blocks, the list scrolls to the bottom this much later (their sizes have settled).
        int scrollMs = 100;
        NoteObject::Timings save;
    };

    explicit NoteWidget(QWidget* parent = nullptr);
    NoteWidget(QWidget* parent, const Timings& timings);
    ~NoteWidget() override;

    // Settings for the blocks added afterwards.
    void setImageWidth(int width) { m_imageWidth = width; }
    void setNoSave(bool on) { m_noSave = on; }
    void setScaled(bool on) { m_scaled = on; }

    QString octId() const { return m_octId; }
    bool isEditable() const { return m_editable; }
    NoteObject* model() const { return m_model; }

    // Adds the blocks of one note entry of the web API.
    void addDetail(const QVariantMap& note);
    // Adds a new, unsaved block for a picture; a null picture adds nothing.
    void addPixmap(const QPixmap& pixmap);

    // Whether a picture address from the server may be fetched: http(s) on a content or upload-store
    // host of the settings (the downloader would also read local files and resources).
    static bool isAllowedPictureAddress(const QString& address);

public slots:
    // When true, loads the note of the class of the joined room.
    void setEditable(bool flag);
    // Empties the view and asks for the note of that class; it shows when the answer arrives.
    void setNote(QString octId);
    void onNoteDetails(QString id, QVariantMap info, QVariantList notes);
    // Starts saving the unsaved blocks; false while a save runs. The outcome comes by saved().
    bool saveAll();
    void goNew();
    void onDoubleClicked(bool flag);

signals:
    void saved(bool ok);

private:
    AutoHeightTextEdit* newTextField(const QString& text);
    NoteImageWidget* newPicture();
    void appendBlock(AutoHeightTextEdit* edit, NoteImageWidget* picture);
    void updatePlaceholder();
    void showHeader(const QVariantMap& info);

    Ui_NoteWidget* ui;
    const Timings m_timings;
    int m_initialCount = 0;
    int m_imageWidth = kDefaultImageWidth;
    QString m_octId;
    bool m_scaled = false;
    bool m_editable = false;
    bool m_noSave = false;
    NoteObject* m_model;
    // Blocks of the server's shown since the last setNote.
    int m_serverBlocks = 0;
    // Set when the list scrolled to its newest block: it stays there while blocks grow (pictures
    // of the server's arrive after the scroll), until the list is moved off its bottom.
    bool m_followBottom = false;
};
