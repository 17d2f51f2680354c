/*
 * Builds the widget tree of the note view in setupUi, which must run before any member is read, as
 * the pointers have no value until then. The widgets end up below the form passed in, which owns
 * them, so deleting this object frees none of them. NoteWidget later appends its blocks to
 * noteLayout, behind the two widgets placed there here.
 */
#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include "room/toolbar/notecontentswidget.h"

// The note view's form: a header (course, teacher and time), and a scroll area whose column holds
// the blocks below a placeholder.
class Ui_NoteWidget {
public:
    QVBoxLayout* verticalLayout;
    QWidget* widgetInfo;
    QVBoxLayout* verticalLayout_2;
    QLabel* labelCourse;
    QLabel* labelDetail;
    QScrollArea* scrollArea;
    NoteContentsWidget* noteContents;
    QVBoxLayout* verticalLayout_3;
    // Grows at run time; the items added in setupUi must stay first, since NoteWidget clears the
    // layout from a fixed index.
    QVBoxLayout* noteLayout;
    QWidget* widget;
    QWidget* widgetPlacer;
    QVBoxLayout* verticalLayout_4;
    QLabel* labelLine1;
    QLabel* labelLine2;
    QSpacerItem* verticalSpacer;

    void setupUi(QWidget* form) {
        form->setObjectName("NoteWidget");
        form->resize(400, 300);
        form->setWindowTitle("Form");
        // The "#" selectors match the object names set below, so renaming an object there drops
        // its style here. The sheet also reaches children added later.
        form->setStyleSheet(
            "#scrollArea { border: none; background: transparent; }\n"
            "#noteContents { background: transparent; }\n"
            "QTextEdit { border: none; }\n"
            "#labelCourse { font-size: 20px; font-family: \"微软雅黑\"; color: #333333; }\n"
            "#labelDetail, #labelLine1, #labelLine2 { font-size: 12px; font-family: \"微软雅黑\"; color: #999999; }");
        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName("verticalLayout");
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 10, 4, 0);

        widgetInfo = new QWidget(form);
        widgetInfo->setObjectName("widgetInfo");
        verticalLayout_2 = new QVBoxLayout(widgetInfo);
        verticalLayout_2->setObjectName("verticalLayout_2");
        verticalLayout_2->setSpacing(10);
        verticalLayout_2->setContentsMargins(0, 0, 0, 10);
        labelCourse = plainLabel(widgetInfo, "labelCourse", 20, "TextLabel");
        verticalLayout_2->addWidget(labelCourse);
        labelDetail = plainLabel(widgetInfo, "labelDetail", 12, "TextLabel");
        verticalLayout_2->addWidget(labelDetail);
        verticalLayout->addWidget(widgetInfo);

        scrollArea = new QScrollArea(form);
        scrollArea->setObjectName("scrollArea");
        // With the bar always there, the width left for the blocks does not jump when the column
        // outgrows the view.
        scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Lets the contents follow the view's width and grow with the layout; otherwise they would
        // keep their own size.
        scrollArea->setWidgetResizable(true);
        noteContents = new NoteContentsWidget();
        noteContents->setObjectName("noteContents");
        verticalLayout_3 = new QVBoxLayout(noteContents);
        verticalLayout_3->setObjectName("verticalLayout_3");
        verticalLayout_3->setSpacing(0);
        verticalLayout_3->setContentsMargins(0, 0, 0, 0);
        noteLayout = new QVBoxLayout();
        noteLayout->setObjectName("noteLayout");
        const int bottom = form->style()->pixelMetric(QStyle::PM_LayoutBottomMargin);
        noteLayout->setContentsMargins(10, 10, 10, bottom);
        widget = new QWidget(noteContents);
        widget->setObjectName("widget");
        noteLayout->addWidget(widget);
        // Hiding the placeholder frees its space but leaves its item in noteLayout, so the item
        // count NoteWidget took stays right.
        widgetPlacer = new QWidget(noteContents);
        widgetPlacer->setObjectName("widgetPlacer");
        verticalLayout_4 = new QVBoxLayout(widgetPlacer);
        verticalLayout_4->setObjectName("verticalLayout_4");
        verticalLayout_4->setContentsMargins(0, 0, 0, 0);
        labelLine1 = plainLabel(widgetPlacer, "labelLine1", 12, "一键截取图片，快速创建速记");
        verticalLayout_4->addWidget(labelLine1);
        labelLine2 = plainLabel(widgetPlacer, "labelLine2", 12, "已保存速记在往期课表查看");
        verticalLayout_4->addWidget(labelLine2);
        noteLayout->addWidget(widgetPlacer);
        verticalLayout_3->addLayout(noteLayout);
        // Takes up the spare height so that a few blocks stay at the top. It sits outside
        // noteLayout, so appended blocks land above it.
        verticalSpacer = new QSpacerItem(20, 295, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout_3->addItem(verticalSpacer);
        // The contents were made without a parent; the scroll area takes ownership here, once
        // their layout is in place.
        scrollArea->setWidget(noteContents);
        verticalLayout->addWidget(scrollArea);
    }

private:
    static QLabel* plainLabel(QWidget* parent, const char* name, int minimumHeight, const char* text) {
        auto* label = new QLabel(parent);
        label->setObjectName(name);
        label->setMinimumHeight(minimumHeight);
        // Filled from server data: never read as markup.
        label->setTextFormat(Qt::PlainText);
        // The literals hold Chinese text as UTF-8 and are decoded as such.
        label->setText(QString::fromUtf8(text));
        return label;
    }
};
