#pragma once

#include <QPushButton>
#include <QString>

// A push button whose state pictures come from one horizontal sprite (see ZvUi).
// Forms may style it themselves and leave both properties unset.
class ZvBaseButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QString borderImage READ borderImage WRITE setBorderImage)
    Q_PROPERTY(int splitNum READ splitNum WRITE setSplitNum)

public:
    explicit ZvBaseButton(QWidget* parent = nullptr);

    QString borderImage() const { return m_borderImage; }
    void setBorderImage(const QString& image);

    // 0 (the initial value) counts as 4 states.
    int splitNum() const { return m_splitNum; }
    void setSplitNum(int splitNum);

    void updateBorderImage();

private:
    QString m_borderImage;
    int m_splitNum = 0;
};
