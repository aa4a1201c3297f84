#pragma once

#include <QDialog>

class CircularProgressIndicator;

// The wait window shown (not modal) while a load runs: a picture and an indicator
// that turns by itself whenever events are processed. Use it through WaitWindow.
class TFJanelaAguProcess : public QDialog
{
    Q_OBJECT

public:
    explicit TFJanelaAguProcess(QWidget* parent = nullptr);

    CircularProgressIndicator* indicator() const { return m_indicator; }

public slots:
    // It has no way to be closed by the user: the work it covers decides.
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CircularProgressIndicator* m_indicator = nullptr;
};
