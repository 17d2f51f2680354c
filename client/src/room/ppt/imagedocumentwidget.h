#pragma once

#include <QWidget>

class DocumentViewPlayWidget;

namespace Ui {
class ImageDocumentWidget;
}

// The page of a document that is one picture: the picture with its drawing overlay in a scroll area
// on grey.
class ImageDocumentWidget : public QWidget {
    Q_OBJECT
public:
    explicit ImageDocumentWidget(QWidget* parent = nullptr);
    ~ImageDocumentWidget() override;

    DocumentViewPlayWidget* playWidget() const;

private:
    Ui::ImageDocumentWidget* ui;
};
