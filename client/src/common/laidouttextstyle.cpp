#include "common/laidouttextstyle.h"

#include <QApplication>
#include <QCache>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

namespace {

// Enough for the texts of a classroom's bars and status line, and the values those show in turn.
constexpr int kKeptLayouts = 256;
// The width Qt's text drawing gives a line that does not wrap.
constexpr qreal kUnboundedLineWidth = 0x01000000;

// Text that Qt's drawing would change before laying it out (mnemonics, tabs, line breaks), flags
// that change the layout, or decorations drawn after it: those keep the base style's path. (Labels
// always ask for tabs to be expanded and buttons for mnemonics: without a tab or '&' in the text,
// those change nothing.)
bool keepsQtsPath(const QPainter* painter, int flags, const QString& text) {
    constexpr int kLayoutFlags = Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::TextJustificationForced |
                                 Qt::TextIncludeTrailingSpaces | Qt::TextDontPrint | Qt::AlignJustify;
    if (flags & kLayoutFlags) return true;
    const QFont& font = painter->font();
    if (font.underline() || font.overline() || font.strikeOut()) return true;
    for (const QChar c : text)
        if (c == '&' || c == '\t' || c == '\n' || c == '\r' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || c.isNull())
            return true;
    return painter->transform().type() > QTransform::TxTranslate;
}

// The whole font (its spacing and stretch too, which QFont::key() leaves out) and the device's
// resolution it is drawn at.
struct LayoutKey {
    QString text;
    QFont font;
    int dpi;
    Qt::LayoutDirection direction;
    bool operator==(const LayoutKey& other) const {
        return text == other.text && font == other.font && dpi == other.dpi && direction == other.direction;
    }
};

uint qHash(const LayoutKey& key, uint seed = 0) {
    return ::qHash(key.text, seed) ^ ::qHash(key.font, seed) ^ uint(key.dpi) ^ uint(key.direction);
}

// One line laid out as Qt's text drawing lays it out: an unbounded line of the painter's font.
struct LaidOutLine {
    QTextLayout layout;
    qreal width = 0;
    qreal height = 0;
    qreal advance = 0;

    LaidOutLine(const QString& text, const QFont& font, Qt::LayoutDirection direction) : layout(text, font) {
        QTextOption option;
        option.setTextDirection(direction);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setLineWidth(kUnboundedLineWidth);
            line.setPosition(QPointF(0, 0));
            // Unrounded, as Qt's text drawing centres it (QTextLine::height() is rounded up).
            height = line.ascent() + line.descent();
            width = line.naturalTextWidth();
            advance = line.horizontalAdvance();
        }
        layout.endLayout();
    }
};

}  // namespace

struct LaidOutTextStyle::Cache {
    QCache<LayoutKey, LaidOutLine> lines{kKeptLayouts};
    int layouts = 0;
    int reuses = 0;
};

LaidOutTextStyle::LaidOutTextStyle() : cache_(std::make_unique<Cache>()) {}

LaidOutTextStyle::~LaidOutTextStyle() = default;

void LaidOutTextStyle::install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QApplication::setStyle(new LaidOutTextStyle);
}

int LaidOutTextStyle::layouts() const { return cache_->layouts; }

int LaidOutTextStyle::reuses() const { return cache_->reuses; }

void LaidOutTextStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                                    bool enabled, const QString& text, QPalette::ColorRole textRole) const {
    // Disabled text may be etched or dithered by the base style.
    if (text.isEmpty() || !enabled || keepsQtsPath(painter, flags, text)) {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
        return;
    }
    if (painter->pen().style() == Qt::NoPen && textRole == QPalette::NoRole) return;

    // Labels force their text's direction.
    const Qt::LayoutDirection direction = (flags & Qt::TextForceLeftToRight)   ? Qt::LeftToRight
                                          : (flags & Qt::TextForceRightToLeft) ? Qt::RightToLeft
                                                                               : painter->layoutDirection();
    const QFont& font = painter->font();
    const LayoutKey key{text, font, painter->device() ? painter->device()->logicalDpiY() : 0, direction};
    LaidOutLine* line = cache_->lines.object(key);
    if (line) {
        ++cache_->reuses;
    } else {
        line = new LaidOutLine(text, font, direction);
        cache_->lines.insert(key, line);
        ++cache_->layouts;
    }

    if (line->layout.lineCount() != 1) {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
        return;
    }
    // Placed as QPainter::drawText(rect, flags, text) places one line.
    const QRectF area(rect);
    qreal y = 0;
    if (flags & Qt::AlignBottom)
        y = area.height() - line->height;
    else if (flags & Qt::AlignVCenter)
        y = (area.height() - line->height) / 2;
    qreal boundsX = 0;
    qreal x = 0;
    const Qt::Alignment horizontal = QStyle::visualAlignment(direction, Qt::Alignment(flags));
    if (horizontal & Qt::AlignRight) {
        boundsX = area.width() - line->width;
        x = area.width() - line->advance;
    } else if (horizontal & Qt::AlignHCenter) {
        boundsX = (area.width() - line->width) / 2;
        x = (area.width() - line->advance) / 2;
    }
    const QRectF bounds(area.x() + boundsX, area.y() + y, line->width, line->height);
    const bool clip = !(flags & Qt::TextDontClip) && !area.contains(bounds);

    painter->save();
    if (textRole != QPalette::NoRole) painter->setPen(QPen(palette.brush(textRole), painter->pen().widthF()));
    if (clip) painter->setClipRect(area, Qt::IntersectClip);
    line->layout.lineAt(0).draw(painter, QPointF(area.x() + x, area.y() + y));
    painter->restore();
}
