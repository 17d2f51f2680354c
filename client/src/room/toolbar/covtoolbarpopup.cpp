/*
 * Holds the three choosers in one popup window and passes clicks and values between them and its
 * owner. Width, font size and colour live in the choosers; the setters and getters forward to
 * them, and a click in a chooser becomes selectionChanged. A press outside closes the popup and is
 * sent on to the window below.
 */
#include "room/toolbar/covtoolbarpopup.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

#include "room/toolbar/covtoolpopupcolor.h"
#include "room/toolbar/covtoolpopupfont.h"
#include "room/toolbar/covtoolpopuppen.h"
#include "ui_covtoolbarpopup.h"

COvToolBarPopup::COvToolBarPopup(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), ui(new Ui_COvToolBarPopup) {
    ui->setupUi(this);
    // A press outside closes the popup and is handed on here, on every platform alike.
    setAttribute(Qt::WA_NoMouseReplay);
    m_pen = new COvToolPopupPen(this);
    m_color = new COvToolPopupColor(this);
    m_font = new COvToolPopupFont(this);
    // The two lists take turns in the same place before the colour grid, as the layout gives a
    // hidden widget no room.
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

// An open Qt::Popup window grabs the mouse, so presses outside it arrive here too, with a position
// beyond rect().
void COvToolBarPopup::mousePressEvent(QMouseEvent* event) {
    if (rect().contains(event->pos())) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    const QPoint global = event->globalPos();
    close();
    // The press meant for the board (or another tool) goes on to what lies under it, as a press of
    // that window's own, so its moves and release follow it there.
    QWidget* under = QApplication::widgetAt(global);
    // None of this program's widgets lies there, so the press just closes the popup.
    if (!under) return;
    QWindow* window = under->window()->windowHandle();
    if (!window) return;
    const QPoint local = window->mapFromGlobal(global);
    // postEvent takes ownership of the event, so it must come from the heap; it is delivered after
    // this handler has returned.
    QCoreApplication::postEvent(window, new QMouseEvent(QEvent::MouseButtonPress, local, local, global, event->button(),
                                                        event->buttons(), event->modifiers(), event->source()));
}
