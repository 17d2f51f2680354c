#pragma once

#include <QWidget>

class COvToolPopupColor;
class COvToolPopupFont;
class COvToolPopupPen;
class Ui_COvToolBarPopup;

// The popup window beside the drawing palette: the pen-width or the font-size list, and the colour
// grid. Any click in a chooser is reported as selectionChanged(); the palette reads the values back.
class COvToolBarPopup : public QWidget {
    Q_OBJECT
public:
    enum ENUM_POPUP_TYPE { POPUP_PEN = 0, POPUP_FONT = 1 };
    static constexpr int kWidth = 184;
    static constexpr int kHeight = 84;

    explicit COvToolBarPopup(QWidget* parent = nullptr);
    ~COvToolBarPopup() override;

    // Shows the list of `type` (an unknown type keeps the shown one) and the window where it stands.
    void showPopup(ENUM_POPUP_TYPE type);

    void setPenWidth(int width);
    int getPenWidth() const;
    void setFontWidth(int size);
    int getFontWidth() const;
    void setColor(const QString& name);
    QString getColor() const;

    COvToolPopupPen* penList() const { return m_pen; }
    COvToolPopupFont* fontList() const { return m_font; }
    COvToolPopupColor* colorGrid() const { return m_color; }

signals:
    void selectionChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    Ui_COvToolBarPopup* ui;
    COvToolPopupPen* m_pen;
    COvToolPopupColor* m_color;
    COvToolPopupFont* m_font;
};
