#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

class QVBoxLayout;

// The class note of one lesson as a column of its texts, read from the web API.
class NoteWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultImageWidth = 196;

    explicit NoteWidget(QWidget* parent = nullptr);

    // Settings for the notes shown afterwards.
    void setImageWidth(int width) { m_imageWidth = width; }
    void setNoSave(bool on) { m_noSave = on; }
    void setScaled(bool on) { m_scaled = on; }

    QString octId() const { return m_octId; }

public slots:
    // Clears the view and asks for the note of that class; it shows when the answer arrives.
    void setNote(QString octId);
    void onNoteDetails(QString id, QVariantMap info, QVariantList notes);

private:
    void clearBlocks();

    QVBoxLayout* m_blocks;
    QString m_octId;
    int m_imageWidth = kDefaultImageWidth;
    bool m_noSave = false;
    bool m_scaled = false;
};
