#pragma once

#include <QMap>
#include <QVariantMap>
#include <QWidget>

#include "room/toolbar/toolchoice.h"

class COvToolBarPopup;
class QAbstractButton;
class QButtonGroup;
class Ui_COvToolBarFloatDlg;

// The classroom's floating palette of drawing tools (pen, text, line, circle, eraser, clear) with a
// close button. Choosing a tool, or a width, font size or colour in the popup beside it, emits the
// tool's record; the classroom hands every record to the page on screen. Each tool keeps its own
// width, font size and colour for the palette's lifetime.
class COvToolBarFloatDlg : public QWidget {
    Q_OBJECT
public:
    enum ToolId {
        TOOL_PEN = 0,
        TOOL_TEXT = 1,
        TOOL_LINE = 2,
        TOOL_COLOR = 5,
        TOOL_ERASER = 6,
        TOOL_CLEAR = 7,
        TOOL_CLOSE = 8,
        TOOL_CIRCLE = 9
    };
    static constexpr int kPaletteWidth = 46;
    static constexpr int kTeacherHeight = 380;
    static constexpr int kStudentHeight = 320;
    // The popup opens this far from the button it belongs to.
    static constexpr int kPopupGap = 2;

    explicit COvToolBarFloatDlg(QWidget* parent = nullptr);
    ~COvToolBarFloatDlg() override;

    // The record of the tool whose button is down; empty for the eraser or no tool.
    ToolChoice currentToolData() const;
    // True when the popup opens to the right of the buttons (the palette in the screen's left half).
    bool checkWidgetPos() const;
    // Loads the active tool's width, font size and colour into the popup.
    void preparePopup();

    QAbstractButton* button(int id) const;
    COvToolBarPopup* popup() const { return m_popup; }

signals:
    void itemCliked(int itemId, QVariantMap data);

public slots:
    void onDealBtnClicked(int index);
    void onPopupChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void initUI();
    int activeId() const;
    void placePopup(const QAbstractButton* beside);

    Ui_COvToolBarFloatDlg* ui;
    QButtonGroup* m_group = nullptr;
    COvToolBarPopup* m_popup = nullptr;
    QMap<int, QVariantMap> m_settings;
};
