/*
 * Builds a translucent, frameless window around a stacked widget and leads the user through guide
 * pictures. Steps one and two share the first page's layout, and only one of them is shown at a
 * time. The Next button of step one swaps them; the Next button of step two emits sig_finish and
 * accepts the dialog, as the exit button does.
 */
#include "settings/covuserguidedlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "common/widgetresources.h"
#include "wapper/apiwrapper.h"

namespace {

// The object name doubles as the selector in the style sheet, so the style reaches this button
// alone.
QPushButton* guideButton(const char* name, int w, int h, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(w, h);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QString("QPushButton#%1{background: transparent; border: 0px;"
                                  " background-image: url(:/btn/btn/btn_guide.png);}")
                              .arg(name));
    return button;
}

// Ties the picture to one widget by its object name, so that its children do not take it over:
// "widget" and ":/img/img_guide_1" give #widget{background-image: url(:/img/img_guide_1);}.
QString pictureStyle(const char* name, const QString& picture) {
    return QString("#%1{background-image: url(%2);}").arg(name, picture);
}

}  // namespace

COvUserGuideDlg::COvUserGuideDlg(QWidget* parent) : QDialog(parent) {
    zvInitWidgetResources();
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(882, 524);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* background = new QWidget(this);
    background->setObjectName("UserGuideDlgBg");
    background->setAttribute(Qt::WA_StyledBackground, true);
    // An alpha of 153 out of 255 makes this layer 60 % black; the dialog itself is translucent, so
    // what lies behind it shows through.
    background->setStyleSheet("QWidget#UserGuideDlgBg{background: rgba(0, 0, 0, 153);}");
    outer->addWidget(background);
    auto* backgroundLayout = new QVBoxLayout(background);
    auto* pages = new QStackedWidget(background);
    pages->setObjectName("stackedWidget");
    backgroundLayout->addWidget(pages);

    auto* first = new QWidget(pages);
    first->setObjectName("page");
    auto* firstLayout = new QHBoxLayout(first);
    firstLayout->setContentsMargins(244, 0, 0, 0);
    m_stepOne = new QWidget(first);
    m_stepOne->setObjectName("widget");
    m_stepOne->setFixedSize(550, 260);
    m_stepOne->setAttribute(Qt::WA_StyledBackground, true);
    m_stepOne->setStyleSheet(pictureStyle("widget", ":/img/img_guide_1"));
    m_next1 = guideButton("btnNext1", 124, 36, m_stepOne);
    // Placed by hand because m_stepOne has no layout: the button covers 400 to 524 of the width of
    // 550 and 130 to 166 of the height of 260.
    m_next1->move(400, 130);
    firstLayout->addWidget(m_stepOne);

    // The role is read once, so the picture does not follow a login that changes while the dialog
    // exists.
    m_stepTwoPicture = ApiWrapper::instance()->isLoginAsTeacher() ? ":/img/img_guide_2_1" : ":/img/img_guide_2";
    m_stepTwo = new QWidget(first);
    auto* stepTwoLayout = new QHBoxLayout(m_stepTwo);
    stepTwoLayout->setContentsMargins(0, 0, 0, 0);
    auto* stepTwoLabel = new QLabel(m_stepTwo);
    stepTwoLabel->setObjectName("label");
    stepTwoLabel->setFixedSize(580, 260);
    stepTwoLabel->setStyleSheet(pictureStyle("label", m_stepTwoPicture));
    m_next2 = guideButton("btnNext2", 124, 36, m_stepTwo);
    stepTwoLayout->addWidget(stepTwoLabel);
    stepTwoLayout->addWidget(m_next2);
    firstLayout->addWidget(m_stepTwo);
    firstLayout->addStretch();
    // The explicit hide keeps step two out of sight when the dialog is shown, until
    // onBtnNextClicked shows it.
    m_stepTwo->hide();
    pages->addWidget(first);

    auto* second = new QWidget(pages);
    second->setObjectName("page_2");
    auto* secondLayout = new QHBoxLayout(second);
    auto* third = new QLabel(second);
    third->setObjectName("label_3");
    third->setFixedSize(390, 260);
    third->setStyleSheet(pictureStyle("label_3", ":/img/img_guide_3"));
    auto* exit = guideButton("btnExit", 124, 34, second);
    secondLayout->addWidget(third);
    secondLayout->addWidget(exit);
    pages->addWidget(second);
    pages->setCurrentIndex(0);

    connect(m_next1, &QPushButton::clicked, this, &COvUserGuideDlg::onBtnNextClicked);
    connect(m_next2, &QPushButton::clicked, this, &COvUserGuideDlg::onBtnNextClicked);
    connect(exit, &QPushButton::clicked, this, &COvUserGuideDlg::onBtnExitClicked);
}

void COvUserGuideDlg::onBtnNextClicked() {
    // sender() is set only while a signal is calling the slot; on a direct call it is null and
    // neither branch runs.
    QObject* from = sender();
    if (from == m_next1) {
        m_stepOne->hide();
        m_stepTwo->show();
    } else if (from == m_next2) {
        // Emitted before accept(), so directly connected receivers run while the dialog is still
        // open.
        emit sig_finish();
        accept();
    }
}

void COvUserGuideDlg::onBtnExitClicked() {
    emit sig_finish();
    accept();
}
