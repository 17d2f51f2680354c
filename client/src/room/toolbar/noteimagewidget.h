#pragma once

#include "common/imagewidget.h"

class QLabel;
class QPushButton;

// The picture of one note block: over the picture a delete button (a block still being written,
// while the mouse is over it), a "saved" badge (a stored block), or in the read-only list style a
// zoom button while the mouse is over it.
class NoteImageWidget : public ImageWidget {
    Q_OBJECT
public:
    static constexpr int kDeleteSize = 19;
    static constexpr int kBadgeWidth = 40;
    static constexpr int kBadgeHeight = 20;
    static constexpr int kScaleSize = 40;

    explicit NoteImageWidget(QWidget* parent = nullptr);

    void setEditable(bool editable);
    void setIsSave(bool saved);
    void setNoSaveShow(bool on) { m_noSaveShow = on; }
    bool isEditable() const { return m_editable; }
    bool isSaved() const { return m_saved; }
    bool isScaled() const { return m_scaled; }

    // Shows the picture `width` wide (0: its own width), remembering the width to go back to.
    void scaledTo(int width);
    void restore();

signals:
    void closeImage();
    // `flag`: the picture is zoomed now (a double-click asks to go back).
    void doubleClicked(bool flag);

public slots:
    void onScaleClicked();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void updateBtn();

    QLabel* m_savedBadge;
    QPushButton* m_deleteButton;
    bool m_editable = false;
    bool m_saved = false;
    bool m_hovered = false;
    bool m_scaled = false;
    int m_restoreWidth = 0;
    bool m_noSaveShow = false;
    QPushButton* m_scaleButton;
};
