#pragma once

#include <QDialog>
#include <QString>
#include <QVariantList>

class QLabel;
class JtcEvaGroup;
class Ui_JtcEvaluateDialog;

// The student's rating of a lesson: one to five stars, up to three of the school's comment tags and a
// comment of at most 50 characters, with a live count of what is left.
class JtcEvaluateDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxCommentLength = 50;

    explicit JtcEvaluateDialog(QWidget* parent = nullptr);
    ~JtcEvaluateDialog() override;

    // Maps with "com_tag_name" and "com_tag_id", shown in list order, four to a row. Called once.
    void setTagList(const QVariantList& tags);

    // The star score, 1 to 5, as decimal text.
    QString getCommentType() const;
    // The comment with the characters that would break a query escaped.
    QString getCommentContent() const;
    // The ids of the checked tags, "|" between them.
    QString getCommentTag() const;

public slots:
    void OnTextChanged();
    void onScoreChanged(int score);

private:
    void updateTip(const QString& text);

    Ui_JtcEvaluateDialog* ui;
    QLabel* m_tip;
    JtcEvaGroup* m_group;
};
