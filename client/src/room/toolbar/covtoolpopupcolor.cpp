/*
 * Fills the grid from the colour list and keeps each colour's string in two places: on its item,
 * where getColor reads it, and as the key of m_items, where setColor looks it up. The list is read
 * once, in the constructor.
 */
#include "room/toolbar/covtoolpopupcolor.h"

#include <QDebug>
#include <QFile>

#include "room/toolbar/toolpopuplist.h"
#include "room/toolbar/zvcoloritem.h"
#include "ui_covtoolpopupcolor.h"

namespace {
const QString kColorFile = QStringLiteral(":/files/colorlist");
const QString kDefaultColor = QStringLiteral("#000000");
}  // namespace

COvToolPopupColor::COvToolPopupColor(QWidget* parent) : QWidget(parent), ui(new Ui_COvToolPopupColor) {
    ui->setupUi(this);
    toolpopuplist::setUp(ui->listWidget, 0, toolpopuplist::kColorListStyle);
    initColorList();
    connect(ui->listWidget, &QListWidget::itemClicked, this, &COvToolPopupColor::onItemClicked);
}

COvToolPopupColor::~COvToolPopupColor() { delete ui; }

void COvToolPopupColor::initColorList() {
    QFile file(kColorFile);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "tool popup: cannot read" << kColorFile << file.errorString();
        // The grid stays empty and getColor() gives the default.
        return;
    }
    QString text = QString::fromUtf8(file.readAll()).trimmed();
    // The file starts with a byte-order mark, which is not part of the first colour.
    if (text.startsWith(QChar(QChar::ByteOrderMark))) text.remove(0, 1);
    m_colors = text.split(QLatin1Char(','));
    for (const QString& name : m_colors) {
        auto* square = new ZvColorItem;
        square->setColor(QColor(name));
        auto* item = new QListWidgetItem;
        // The string is kept as written, not as QColor would spell it, so what getColor() returns
        // is again a key setColor() can find.
        item->setData(kColorRole, name);
        item->setSizeHint(QSize(20, 20));
        ui->listWidget->addItem(item);
        // The item must be in the list before it can carry a widget; the list then owns both.
        ui->listWidget->setItemWidget(item, square);
        m_items.insert(name, item);
    }
}

void COvToolPopupColor::setColor(const QString& name) { toolpopuplist::select(ui->listWidget, m_items, name); }

QString COvToolPopupColor::getColor() const {
    return toolpopuplist::selectedValue(ui->listWidget, kColorRole, kDefaultColor).toString();
}

void COvToolPopupColor::onItemClicked(QListWidgetItem*) { emit clicked(); }
