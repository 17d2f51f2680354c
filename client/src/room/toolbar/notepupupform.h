/*
 * Builds the fixed-size quick-note form in the shape of a Qt Designer form class: setupUi creates
 * the widgets, names them and stacks them in layouts. The outer layout holds one background
 * widget; in it come, from top to bottom, the row with the shrink button, the note view, a row of
 * two small buttons and a bar with two wide ones. NotePupup then connects the buttons through the
 * public pointers.
 */
#pragma once

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

#include "room/toolbar/notewidget.h"

// The quick-note popup's form: a shrink button, the note view and the bar with "截图" and
// "保存到云速记".
class Ui_NotePupup {
public:
    // Serves as minimum and maximum size alike, so the form cannot be resized.
    static constexpr int kWidth = 230;
    static constexpr int kHeight = 360;

    // These pointers have no value until setupUi has run. The widgets belong to the form's Qt
    // object tree, so deleting this object does not delete them.
    QVBoxLayout* verticalLayout;
    QWidget* widgetBg;
    QVBoxLayout* verticalLayout_2;
    QHBoxLayout* horizontalLayout;
    QPushButton* pushButtonShrink;
    NoteWidget* note;
    QHBoxLayout* horizontalLayout_2;
    QPushButton* pushButtonSnap;
    QPushButton* pushButtonClear;
    QWidget* widget;
    QHBoxLayout* horizontalLayout_3;
    QPushButton* pushButtonCancel;
    QPushButton* pushButtonSave;

    void setupUi(QWidget* form, const NoteWidget::Timings& noteTimings) {
        form->setObjectName("NotePupup");
        form->resize(kWidth, kHeight);
        form->setMinimumSize(kWidth, kHeight);
        form->setMaximumSize(kWidth, kHeight);
        // Selectors with # match the object names set below, so renaming a widget silently drops
        // its style. The shrink button's states share one image, cut from top, right, bottom and
        // left: in an image 33 wide, cutting 22 off the right, 11 off both sides or 22 off the
        // left shows the first, middle or last 11 pixels.
        form->setStyleSheet(
            "* { font-size: 12px; font-family: \"微软雅黑\"; }\n"
            "#widgetBg { background-image: url(:/skin/skin/skinblack/note_bg.png); }\n"
            "#pushButtonShrink { border: none; border-image: url(:/skin/skin/skinblack/note_shrink.png) 0 22 0 0; }\n"
            "#pushButtonShrink:hover { border-image: url(:/skin/skin/skinblack/note_shrink.png) 0 11 0 11; }\n"
            "#pushButtonShrink:pressed { border-image: url(:/skin/skin/skinblack/note_shrink.png) 0 0 0 22; }\n"
            "#pushButtonSave { border: none; border-radius: 2px; background: #23dd76; color: #ffffff; }\n"
            "#pushButtonSave:hover { background: #26f181; }\n"
            "#pushButtonSave:pressed { background: #1ec066; }\n"
            "#pushButtonSave:disabled { background: #eeeeee; }\n"
            "#pushButtonCancel { border: 1px solid #dddddd; border-radius: 2px; background: #ffffff; }\n"
            "#pushButtonCancel:pressed { background: #eaeaea; }\n"
            "#widget { border-top: 1px solid #dddddd; background: #f6f6f6; border-bottom-left-radius: 2px; "
            "border-bottom-right-radius: 2px; }");
        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName("verticalLayout");
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        widgetBg = new QWidget(form);
        widgetBg->setObjectName("widgetBg");
        // Style sheets paint a plain QWidget's background only with this attribute.
        widgetBg->setAttribute(Qt::WA_StyledBackground);
        verticalLayout_2 = new QVBoxLayout(widgetBg);
        verticalLayout_2->setObjectName("verticalLayout_2");
        verticalLayout_2->setSpacing(0);
        // One pixel stays free at the left, right and bottom, where the background can show round
        // the content.
        verticalLayout_2->setContentsMargins(1, 0, 1, 1);

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName("horizontalLayout");
        horizontalLayout->setSpacing(0);
        // Only the right margin changes, to 6; the others keep what the layout started with.
        int left = 0, top = 0, right = 0, bottom = 0;
        horizontalLayout->getContentsMargins(&left, &top, &right, &bottom);
        horizontalLayout->setContentsMargins(left, top, 6, bottom);
        // Takes up the free width and so pushes the shrink button to the right.
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        pushButtonShrink = new QPushButton(widgetBg);
        pushButtonShrink->setObjectName("pushButtonShrink");
        pushButtonShrink->setMinimumSize(11, 11);
        pushButtonShrink->setMaximumSize(11, 11);
        horizontalLayout->addWidget(pushButtonShrink);
        verticalLayout_2->addLayout(horizontalLayout);

        // The view takes its timings at construction, which is why setupUi needs them as a
        // parameter.
        note = new NoteWidget(widgetBg, noteTimings);
        note->setObjectName("note");
        note->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        verticalLayout_2->addWidget(note);

        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName("horizontalLayout_2");
        horizontalLayout_2->setSpacing(20);
        horizontalLayout_2->setContentsMargins(10, 10, 10, 10);
        // NotePupup's constructor hides this button and the next.
        pushButtonSnap = smallButton(widgetBg, "pushButtonSnap");
        horizontalLayout_2->addWidget(pushButtonSnap);
        pushButtonClear = smallButton(widgetBg, "pushButtonClear");
        horizontalLayout_2->addWidget(pushButtonClear);
        horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout_2->addLayout(horizontalLayout_2);

        widget = new QWidget(widgetBg);
        widget->setObjectName("widget");
        widget->setAttribute(Qt::WA_StyledBackground);
        horizontalLayout_3 = new QHBoxLayout(widget);
        horizontalLayout_3->setObjectName("horizontalLayout_3");
        horizontalLayout_3->setSpacing(10);
        // In a form 230 wide the two buttons share 230 - 2 - 20 - 10 = 198 pixels.
        horizontalLayout_3->setContentsMargins(10, 10, 10, 10);
        // Whatever its name suggests, this button starts a screen grab: NotePupup connects it to
        // onGrab.
        pushButtonCancel = barButton(widget, "pushButtonCancel", "截图");
        horizontalLayout_3->addWidget(pushButtonCancel);
        pushButtonSave = barButton(widget, "pushButtonSave", "保存到云速记");
        horizontalLayout_3->addWidget(pushButtonSave);
        verticalLayout_2->addWidget(widget);

        verticalLayout->addWidget(widgetBg);
        form->setWindowTitle(QCoreApplication::translate("NotePupup", "Form"));
    }

private:
    static QPushButton* smallButton(QWidget* parent, const char* name) {
        auto* button = new QPushButton(parent);
        button->setObjectName(name);
        button->setMinimumSize(48, 20);
        button->setMaximumSize(48, 20);
        return button;
    }
    // The text must be UTF-8, as it is decoded that way. The width may grow with the bar, the
    // height stays at 30.
    static QPushButton* barButton(QWidget* parent, const char* name, const char* text) {
        auto* button = new QPushButton(QString::fromUtf8(text), parent);
        button->setObjectName(name);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumHeight(30);
        button->setMaximumHeight(30);
        return button;
    }
};
