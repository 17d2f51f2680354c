/*
 * Collects a star score, tags and a short comment, and hands each out as text once the dialog is
 * done. setTagList() builds the tag labels and gives them to m_group, which limits and reports the
 * choice. Each edit of the comment runs OnTextChanged(), which either refreshes the count of
 * characters left or cuts the text back, and the cut raises the same signal again. The getters
 * read the widgets directly, so they must be called while the dialog still exists.
 */
#include "common/jtcevaluatedialog.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QTextCursor>
#include <QVBoxLayout>
#include <utility>

#include "common/fixeddialogframe.h"
#include "common/jtcevagroup.h"
#include "common/jtcevalabel.h"
#include "common/widgetresources.h"
#include "ui_jtcevaluatedialog.h"

namespace {

constexpr int kTagsPerRow = 4;
constexpr int kTagSpacing = 3;
constexpr int kTipInset = 2;
const char* const kTagColors[] = {"#ffac00", "#ff6600", "#1ec800"};

// Replaced in this order: "%" first, so the escapes that follow stay intact.
const std::pair<const char*, const char*> kCommentEscapes[] = {
    {"%", "%25"}, {" ", "%20"}, {"+", "%2B"}, {"/", "%2F"}, {"?", "%3F"}, {"#", "%23"}, {"&", "%26"}, {"=", "%3D"},
};

}  // namespace

JtcEvaluateDialog::JtcEvaluateDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui_JtcEvaluateDialog), m_tip(new QLabel(this)), m_group(new JtcEvaGroup(this)) {
    zvInitWidgetResources();
    ui->setupUi(this);
    makeFixedFramelessDialog(this);
    setFixedSize(QPixmap(QStringLiteral(":/image/jtc_msg_box_bg.png")).size());

    ui->title->setText(tr("evaluation"));
    setWindowTitle(tr("evaluation"));

    m_tip->setObjectName(QStringLiteral("tipLabel"));
    m_tip->setStyleSheet(QStringLiteral("color: #999999;"));
    m_tip->hide();

    // The comment field, named for a reader by the dialog's title.
    ui->textEdit->setAccessibleName(tr("evaluation"));
    connect(ui->textEdit, &QTextEdit::textChanged, this, &JtcEvaluateDialog::OnTextChanged);
    connect(ui->starWidget, &MEvaluateStarsWidget::scoreChanged, this, &JtcEvaluateDialog::onScoreChanged);
    connect(ui->okButton, &QToolButton::clicked, this, &JtcEvaluateDialog::accept);
    connect(ui->cancelButton, &QToolButton::clicked, this, &JtcEvaluateDialog::reject);
}

// Frees only the form's holder object; the widgets are children of the dialog and go with it.
JtcEvaluateDialog::~JtcEvaluateDialog() { delete ui; }

void JtcEvaluateDialog::setTagList(const QVariantList& tags) {
    // The layout set at the end marks the list as done. Even an empty list sets one, so a later
    // list is refused too.
    if (ui->labelWidget->layout()) {
        qWarning() << "comment tags were set already; the new list is ignored";
        return;
    }
    const int tagCount = tags.size();
    // Rounds up: 4 tags give (4 + 3) / 4 = 1 row, 5 give 2, and none give 0.
    const int rowCount = (tagCount + kTagsPerRow - 1) / kTagsPerRow;
    auto* rows = new QVBoxLayout;
    rows->setSpacing(kTagSpacing);
    rows->setContentsMargins(0, 0, 0, 0);
    QList<QHBoxLayout*> rowLayouts;
    for (int r = 0; r < rowCount; ++r) {
        auto* row = new QHBoxLayout;
        row->setSpacing(kTagSpacing);
        row->setContentsMargins(0, 0, 0, 0);
        rows->addLayout(row);
        rowLayouts.append(row);
    }
    for (int i = 0; i < tagCount; ++i) {
        const QVariantMap tag = tags.at(i).toMap();
        auto* label = new JtcEvaLabel;
        label->setLabelText(tag.value(QStringLiteral("com_tag_name")).toString(),
                            tag.value(QStringLiteral("com_tag_id")).toInt());
        // The colours repeat in list order, and the 3 must match the length of kTagColors. The
        // fifth tag (i = 4) gets colour 4 % 3 = 1 and lands in row 4 / 4 = 1.
        label->setLabelColor(QString::fromLatin1(kTagColors[i % 3]));
        m_group->addEvaLabel(label);
        rowLayouts.at(i / kTagsPerRow)->addWidget(label);
    }
    for (QHBoxLayout* row : rowLayouts) row->addStretch();
    rows->addStretch();
    // The labels were made without a parent; setting the layout makes them children of
    // labelWidget, which then owns them.
    ui->labelWidget->setLayout(rows);
    qDebug() << "comment tags:" << rowCount << "rows," << tagCount << "tags";
}

QString JtcEvaluateDialog::getCommentType() const { return QString::number(ui->starWidget->getScore()); }

QString JtcEvaluateDialog::getCommentContent() const {
    QString text = ui->textEdit->toPlainText();
    // "50% a" becomes "50%25 a" and then "50%25%20a". With "%" replaced last, the "%20" would turn
    // into "%2520".
    for (const auto& escape : kCommentEscapes)
        text.replace(QLatin1String(escape.first), QLatin1String(escape.second), Qt::CaseSensitive);
    return text;
}

QString JtcEvaluateDialog::getCommentTag() const {
    const QString tags = m_group->getCheckedString();
    qDebug() << "comment tags chosen:" << tags;
    return tags;
}

void JtcEvaluateDialog::OnTextChanged() {
    QString text = ui->textEdit->toPlainText();
    // Characters as the user sees them: an emoji is one, not the two UTF-16 units it takes.
    const int length = text.toUcs4().size();
    if (length <= kMaxCommentLength) {
        const int left = kMaxCommentLength - length;
        // The shipped translation carries the place marker; the source text has "% 1" instead, so
        // the count is put there too rather than leaving it out.
        QString tip = tr("A word can also enter % 1");
        tip = tip.contains(QLatin1String("%1")) ? tip.arg(left)
                                                : tip.replace(QLatin1String("% 1"), QString::number(left));
        updateTip(tip);
        return;
    }
    // Too long: drop the characters just typed or pasted, those before the cursor (after it when
    // there are too few before), each character whole.
    int excess = length - kMaxCommentLength;
    // The range from..to, in UTF-16 units, is what gets removed; it starts empty at the cursor and
    // grows by whole characters until the excess is used up.
    int from = ui->textEdit->textCursor().position();
    int to = from;
    // Reads the unit at i + 1 as well, so both loops check the bounds before calling it.
    auto isPairAt = [&text](int i) { return text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate(); };
    // With 53 characters and the cursor at the end, from goes from 53 to 50. With the cursor at 2
    // and 5 too many, 2 go before it and the next loop takes 3 after it.
    for (; excess > 0 && from > 0; --excess) from -= from >= 2 && isPairAt(from - 2) ? 2 : 1;
    for (; excess > 0 && to < text.length(); --excess) to += to + 1 < text.length() && isPairAt(to) ? 2 : 1;
    text.remove(from, to - from);
    ui->textEdit->setPlainText(text);  // raises textChanged again, which shows 0 left
    // setPlainText() puts the cursor at the start, so it is moved back to where the cut was made.
    QTextCursor moved = ui->textEdit->textCursor();
    moved.setPosition(from);
    ui->textEdit->setTextCursor(moved);
}

void JtcEvaluateDialog::onScoreChanged(int score) {
    // Only ever enables the button; a score of 0 leaves it as it is.
    if (score > 0) ui->okButton->setEnabled(true);
}

void JtcEvaluateDialog::updateTip(const QString& text) {
    m_tip->setText(text);
    // The size must be settled first, since the position is worked out from it.
    m_tip->adjustSize();
    const QPoint corner = ui->textEdit->mapTo(this, QPoint(ui->textEdit->width() - 1, ui->textEdit->height() - 1));
    // Keeps the label's lower right corner inside the text field. With corner.x() = 300 and a
    // width of 80, x is 300 - 79 - 2 = 219, and the last column falls on 298.
    m_tip->move(corner.x() - (m_tip->width() - 1) - kTipInset, corner.y() - (m_tip->height() - 1) - kTipInset);
    m_tip->raise();
    m_tip->show();
}
