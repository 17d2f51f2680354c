#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// One skin of the skin chooser: its picture as a button, framed while selected, and its name.
class COvSkinItemWidget : public QWidget {
    Q_OBJECT
public:
    explicit COvSkinItemWidget(QWidget* parent = nullptr);

    void setSkinMsg(int id, const QString& picture, const QString& name);
    void setSkinSelected(bool selected);
    int id() const { return m_id; }
    bool isSkinSelected() const { return m_selected; }

signals:
    void sig_selected(int id);

public slots:
    void onSkinImgClicked();

private:
    int m_id = -1;
    bool m_selected = false;
    QString m_normalStyle = "QPushButton#skinImg{border:0px;background-image: url(%1);}";
    QString m_selectedStyle = "QPushButton#skinImg{border: 2px solid #000000;background-image: url(%1);}";
    QPushButton* m_picture = nullptr;
    QLabel* m_name = nullptr;
};
