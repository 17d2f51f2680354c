#pragma once

#include <QMap>
#include <QStringList>
#include <QWidget>

class QListWidgetItem;
class Ui_COvToolPopupColor;

// The popup's colour grid: one square per colour of ":/files/colorlist", four to a row.
class COvToolPopupColor : public QWidget {
    Q_OBJECT
public:
    // The item data role under which a square keeps its colour string.
    static constexpr int kColorRole = 50;

    explicit COvToolPopupColor(QWidget* parent = nullptr);
    ~COvToolPopupColor() override;

    // Selects the square of `name` (compared exactly, case included); an unknown name changes nothing.
    void setColor(const QString& name);
    // The selected square's colour string, "#000000" when none is selected.
    QString getColor() const;
    QStringList colorList() const { return m_colors; }

signals:
    void clicked();

public slots:
    void onItemClicked(QListWidgetItem* item);

private:
    void initColorList();

    Ui_COvToolPopupColor* ui;
    QStringList m_colors;
    QMap<QString, QListWidgetItem*> m_items;
};
