#include "room/toolbar/covtoolbarpopup.h"

#include "room/toolbar/covtoolpopupcolor.h"
#include "room/toolbar/covtoolpopupfont.h"
#include "room/toolbar/covtoolpopuppen.h"
#include "ui_covtoolbarpopup.h"

COvToolBarPopup::COvToolBarPopup(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), ui(new Ui_COvToolBarPopup) {
    ui->setupUi(this);
    m_pen = new COvToolPopupPen(this);
    m_color = new COvToolPopupColor(this);
    m_font = new COvToolPopupFont(this);
    ui->horizontalLayout->addWidget(m_font);
    ui->horizontalLayout->addWidget(m_pen);
    ui->horizontalLayout->addWidget(m_color);
    connect(m_pen, &COvToolPopupPen::clicked, this, &COvToolBarPopup::selectionChanged);
    connect(m_color, &COvToolPopupColor::clicked, this, &COvToolBarPopup::selectionChanged);
    connect(m_font, &COvToolPopupFont::clicked, this, &COvToolBarPopup::selectionChanged);
    m_font->hide();
    m_pen->show();
}

COvToolBarPopup::~COvToolBarPopup() { delete ui; }

void COvToolBarPopup::showPopup(ENUM_POPUP_TYPE type) {
    if (type == POPUP_FONT) {
        m_pen->hide();
        m_font->show();
    } else if (type == POPUP_PEN) {
        m_font->hide();
        m_pen->show();
    }
    show();
}

void COvToolBarPopup::setPenWidth(int width) { m_pen->setPenWidth(width); }
int COvToolBarPopup::getPenWidth() const { return m_pen->getPenWidth(); }
void COvToolBarPopup::setFontWidth(int size) { m_font->setFontWidth(size); }
int COvToolBarPopup::getFontWidth() const { return m_font->getFontWidth(); }
void COvToolBarPopup::setColor(const QString& name) { m_color->setColor(name); }
QString COvToolBarPopup::getColor() const { return m_color->getColor(); }
