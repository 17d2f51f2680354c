#pragma once

#include <QWidget>

// Stand-in of the courseware and cloud-video library page: it lists nothing. select() only counts.
class PageCourseware : public QWidget {
    Q_OBJECT
public:
    explicit PageCourseware(QWidget* parent = nullptr);

    // Reloads the visible list; the stand-in has none.
    void select();
    int selectCount() const { return m_selectCount; }

private:
    int m_selectCount = 0;
};
