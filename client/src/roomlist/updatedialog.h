#pragma once

#include <QDialog>

class QLabel;

// Stand-in of the update dialog: it downloads and installs nothing. It shows which page the GUI
// controller chose and whether a "do not remind" choice would be recorded.
class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpdateDialog(QWidget* parent = nullptr);

    // Switches to the page saying that the client is up to date.
    void ShowPage();
    // With false the do-not-remind choice is hidden, so nothing is recorded.
    void IsRecordCanncel(bool allow);

    bool showsNoUpdatePage() const { return m_noUpdatePage; }
    bool recordsCancel() const { return m_recordCancel; }

private:
    void showState();

    QLabel* m_state;
    bool m_noUpdatePage = false;
    bool m_recordCancel = true;
};
