/*
 * Turns clicks on the palette's buttons into tool records and emits them with itemCliked. A click
 * on a drawing tool loads its saved values from m_settings into the popup, shows the popup beside
 * the button and emits the record. A choice made in the popup comes back through onPopupChanged,
 * which saves the values under the checked tool and emits a fresh record. The active tool is
 * whichever button m_group has checked, so both paths depend on activeId().
 */
#include "room/toolbar/covtoolbarfloatdlg.h"

#include <QButtonGroup>
#include <QDebug>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyleOption>

#include "common/actionlog.h"
#include "common/confirmdialog.h"
#include "common/widgetresources.h"
#include "room/toolbar/covtoolbarpopup.h"
#include "ui_covtoolbarfloatdlg.h"
#include "wapper/apiwrapper.h"

namespace {

using namespace toolchoice;

const QString kSettingWidth = QStringLiteral("width");
const QString kSettingFont = QStringLiteral("font");
const QString kSettingColor = QStringLiteral("color");

// The values match what the popup reports with nothing selected: width 1, size 14 and "#000000".
const QVariantMap kDefaultSettings{{kSettingWidth, 1}, {kSettingFont, 14}, {kSettingColor, QStringLiteral("#000000")}};

// The tools that keep a width, font size and colour and open the popup.
bool hasSettings(int id) {
    // currentToolData() relies on this list: an id added here without a case there would go out as
    // a circle.
    return id == COvToolBarFloatDlg::TOOL_PEN || id == COvToolBarFloatDlg::TOOL_TEXT ||
           id == COvToolBarFloatDlg::TOOL_LINE || id == COvToolBarFloatDlg::TOOL_CIRCLE;
}

}  // namespace

COvToolBarFloatDlg::COvToolBarFloatDlg(QWidget* parent) : QWidget(parent), ui(new Ui_COvToolBarFloatDlg) {
    zvInitWidgetResources();
    // No window type: the palette stays a child of the classroom, drawn over it.
    setWindowFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    ui->setupUi(this);
    initUI();
    connect(m_group, QOverload<int>::of(&QButtonGroup::buttonClicked), this, &COvToolBarFloatDlg::onDealBtnClicked);
    connect(m_popup, &COvToolBarPopup::selectionChanged, this, &COvToolBarFloatDlg::onPopupChanged);
}

COvToolBarFloatDlg::~COvToolBarFloatDlg() { delete ui; }

void COvToolBarFloatDlg::initUI() {
    m_popup = new COvToolBarPopup(this);
    m_group = new QButtonGroup(this);
    // Exclusive, so checking one tool releases the other and checkedId() names at most one.
    m_group->setExclusive(true);
    const struct {
        QAbstractButton* button;
        int id;
        int logId;  // 0: not logged
    } buttons[] = {{ui->btnPen, TOOL_PEN, 23},    {ui->btnFont, TOOL_TEXT, 24},     {ui->btnLine, TOOL_LINE, 25},
                   {ui->btnColor, TOOL_COLOR, 0}, {ui->btnEraser, TOOL_ERASER, 26}, {ui->btnClear, TOOL_CLEAR, 27},
                   {ui->btnClose, TOOL_CLOSE, 0}, {ui->btnCirc, TOOL_CIRCLE, 28}};
    for (const auto& entry : buttons) {
        m_group->addButton(entry.button, entry.id);
        if (entry.logId) ActionLog::add(entry.logId, entry.button);
    }
    // Each tool gets its own copy: a width of 3 chosen for the pen leaves the line at 1.
    for (int id : {TOOL_PEN, TOOL_TEXT, TOOL_LINE, TOOL_CIRCLE}) m_settings.insert(id, kDefaultSettings);
    // A button must be checkable to become the group's checked one, which is what activeId()
    // reads.
    for (QAbstractButton* tool : {ui->btnPen, ui->btnFont, ui->btnEraser, ui->btnLine, ui->btnCirc})
        tool->setCheckable(true);

    ui->btnPen->setToolTip(tr("Pen"));
    ui->btnFont->setToolTip(tr("Text"));
    ui->btnLine->setToolTip(tr("Line"));
    ui->btnCirc->setToolTip(tr("画圆"));
    ui->btnColor->setToolTip(tr("Color"));
    ui->btnEraser->setToolTip(tr("Eraser"));
    ui->btnClear->setToolTip(tr("Clear"));
    // Icon-only buttons: a screen reader names each by its tip.
    for (QAbstractButton* tool : m_group->buttons()) tool->setAccessibleName(tool->toolTip());
    // Set after the loop, which would otherwise overwrite this name with the close button's tip.
    ui->btnClose->setAccessibleName(tr("关闭工具"));
    ui->btnClose->setCursor(Qt::PointingHandCursor);
    ui->btnClose->setDown(false);
    // The colour button stays in the group but out of sight; its id falls to the default case of
    // onDealBtnClicked, and colours are picked in the popup.
    ui->btnColor->hide();

    if (ApiWrapper::instance()->isLoginAsStudent()) {
        ui->btnEraser->hide();
        setFixedSize(kPaletteWidth, kStudentHeight);
    }
}

QAbstractButton* COvToolBarFloatDlg::button(int id) const { return m_group->button(id); }

// Gives -1 when no button is checked, an id hasSettings() turns down.
int COvToolBarFloatDlg::activeId() const { return m_group->checkedId(); }

ToolChoice COvToolBarFloatDlg::currentToolData() const {
    const int id = activeId();
    if (!hasSettings(id)) return ToolChoice();
    const QVariantMap settings = m_settings.value(id);
    const QColor color(settings.value(kSettingColor).toString());
    switch (id) {
        case TOOL_PEN:
            return {{kType, kPen}, {kWidth, settings.value(kSettingWidth).toInt()}, {kColor, color}};
        case TOOL_TEXT:
            return {{kType, kText}, {kColor, color}, {kFont, textFont(settings.value(kSettingFont).toInt())}};
        case TOOL_LINE:
            return {{kType, kLine}, {kWidth, settings.value(kSettingWidth).toInt()}, {kColor, color}};
        default:
            return {{kType, kCircle}, {kWidth, settings.value(kSettingWidth).toInt()}, {kColor, color}};
    }
}

bool COvToolBarFloatDlg::checkWidgetPos() const {
    // The palette's position inside the classroom against half the screen: the classroom runs full
    // screen, where the two agree.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return true;
    // On an available width of 1920 half is 960: a palette at x 960 still opens to the right, one
    // at 961 to the left.
    const int half = screen->availableGeometry().width() / 2;
    qDebug() << "11111111" << x() << half;
    return half >= x();
}

void COvToolBarFloatDlg::placePopup(const QAbstractButton* beside) {
    const QPoint topLeft = beside->mapToGlobal(QPoint(0, 0));
    // Beside a 40-pixel button the popup starts 42 pixels right of the button's left edge; on the
    // other side a 184-pixel popup starts 186 pixels left of it.
    const int dx = checkWidgetPos() ? beside->width() + kPopupGap : -(m_popup->width() + kPopupGap);
    m_popup->move(topLeft + QPoint(dx, 0));
}

// Must run before the popup is used for another tool. The popup holds one set of values and
// onPopupChanged saves all three, so without this a width of 3 left from the pen would be stored
// for the line at its first colour click.
void COvToolBarFloatDlg::preparePopup() {
    const int id = activeId();
    if (!hasSettings(id)) return;
    const QVariantMap settings = m_settings.value(id);
    qDebug() << "drawing palette: tool" << id << "settings" << settings;
    m_popup->setPenWidth(settings.value(kSettingWidth).toInt());
    m_popup->setFontWidth(settings.value(kSettingFont).toInt());
    m_popup->setColor(settings.value(kSettingColor).toString());
}

void COvToolBarFloatDlg::onDealBtnClicked(int index) {
    // A checkable button is already checked when buttonClicked arrives, so for a drawing tool this
    // is its own record.
    ToolChoice record = currentToolData();
    switch (index) {
        case TOOL_PEN:
        case TOOL_TEXT:
        case TOOL_LINE:
        case TOOL_CIRCLE:
            placePopup(m_group->button(index));
            preparePopup();
            m_popup->showPopup(index == TOOL_TEXT ? COvToolBarPopup::POPUP_FONT : COvToolBarPopup::POPUP_PEN);
            emit itemCliked(index, record);
            break;
        case TOOL_ERASER:
            // The eraser keeps no settings, so with its button checked the record was empty and
            // carries just the type.
            record.insert(kType, kEraser);
            emit itemCliked(index, record);
            break;
        case TOOL_CLEAR: {
            // The question is modal; the classroom, and this palette with it, may go while it is open.
            QPointer<COvToolBarFloatDlg> self(this);
            const int answer = ConfirmDialog::showText(tr("Are you sure to clear all?"), nullptr);
            if (!self) return;
            // Declined, the unchanged record still goes out: the page takes the active tool again.
            if (answer == 1) record.insert(kType, kClear);
            emit itemCliked(index, record);
            break;
        }
        case TOOL_CLOSE:
            close();
            record.insert(kType, kClose);
            emit itemCliked(index, record);
            break;
        default:
            break;
    }
}

void COvToolBarFloatDlg::onPopupChanged() {
    const int id = activeId();
    if (!hasSettings(id)) return;
    QVariantMap settings = m_settings.value(id);
    settings.insert(kSettingWidth, m_popup->getPenWidth());
    // The list not on show still holds the value preparePopup() gave it, so saving all three
    // leaves that one as it was.
    settings.insert(kSettingFont, m_popup->getFontWidth());
    settings.insert(kSettingColor, m_popup->getColor());
    qDebug() << "drawing palette: tool" << id << "settings" << settings;
    // Saved before the emit, because currentToolData() builds the record from m_settings.
    m_settings.insert(id, settings);
    emit itemCliked(id, currentToolData());
}

// A QWidget subclass does not paint its style sheet's background by itself; drawing PE_Widget
// through the style does it.
void COvToolBarFloatDlg::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
