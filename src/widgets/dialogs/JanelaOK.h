#pragma once

#include <QDialog>

class QLabel;

// The OK dialog of the main window: a centred message and one "OK" button.
class JanelaOK : public QDialog
{
    Q_OBJECT

public:
    explicit JanelaOK(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_message = nullptr;
};
