#pragma once

#include <QProxyStyle>
#include <memory>

// Labels and buttons over a video are painted again with every new frame below them, and Qt lays
// out and shapes their text anew each time (a tenth of the GUI thread's work in a class). This
// style keeps the laid-out lines of recent single-line texts and draws those, exactly where and as
// Qt's own text drawing puts them; any other text goes to the base style unchanged.
class LaidOutTextStyle : public QProxyStyle {
public:
    LaidOutTextStyle();
    ~LaidOutTextStyle() override;

    // Makes this the application's style (around the platform's), once, before the first window.
    static void install();

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;

    // How many texts were laid out anew, and drawn from a kept layout, since the start.
    int layouts() const;
    int reuses() const;

private:
    struct Cache;
    std::unique_ptr<Cache> cache_;
};
