#pragma once

#include <QGraphicsView>
#include <QSize>

// Shows a scene of fixed size stretched over the whole widget (per axis, the aspect ratio is not
// kept), so that a drawing made on an 800 x 600 scene fills a page of any size.
class ZvGraphicsView : public QGraphicsView {
    Q_OBJECT
public:
    explicit ZvGraphicsView(QWidget* parent = nullptr);

    // Fits the view so that a scene of w x h units fills the widget, now and after every resize.
    void set_size(int w, int h);
    // The last set_size, (-1, -1) before the first.
    QSize sceneSize() const { return m_sceneSize; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void initUI() {}
    void initConnects() {}
    // Sets the transform from the widget and scene sizes; a widget or scene of zero size is left
    // alone until it has a size.
    void fit();

    QSize m_sceneSize{-1, -1};
};
