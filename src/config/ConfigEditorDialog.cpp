/*
 * Builds a fixed-size editor dialog with a Gravar/Cancelar bar, an optional bold installation
 * name, and an empty body that addTextField fills one labelled line edit at a time. Saving, by the
 * button or the save key, asks validationMessage first. It closes with mrYes only when that
 * message is empty; otherwise it shows the message and stays open. Cancelar closes with mrNo,
 * while the close box and Escape close with mrCancel. RadioGroup2 is a separate two-button
 * Desligado/Ligado choice.
 */
#include "config/ConfigEditorDialog.h"

#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/EditorFocus.h"
#include "widgets/dialogs/Guarded.h"
#include "widgets/dialogs/ModalResult.h"
#include "widgets/dialogs/WindowPlacement.h"
#include "widgets/Palette.h"
#include "widgets/Pictures.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

ConfigEditorDialog::ConfigEditorDialog(const QString& caption, const QString& installationName,
                                       QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    // Fixed dialog border: no resizing, no minimise/maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    auto* root = new QVBoxLayout(this);
    // SetFixedSize keeps the dialog at its layout's size hint, so it grows as fields are added to
    // the body and the user cannot resize it.
    root->setSizeConstraint(QLayout::SetFixedSize);

    AdvPanel2 = new QFrame(this);
    AdvPanel2->setObjectName(QStringLiteral("AdvPanel2"));
    AdvPanel2->setFrameShape(QFrame::StyledPanel);
    auto* bar = new QHBoxLayout(AdvPanel2);
    BtGravar = new QPushButton(QStringLiteral("Gravar"), AdvPanel2);
    BtGravar->setObjectName(QStringLiteral("BtGravar"));
    BtGravar->setToolTip(QStringLiteral("Criar Novo"));
    BtGravar->setIcon(themedPicture(QStringLiteral("document-save"), kit::colour::green,
                                    QStringLiteral("\u2713"), 16));
    // Neither button is auto-default, so Enter in a field does not press them. Saving by key goes
    // through keyPressEvent.
    BtGravar->setAutoDefault(false);
    BtCancelar = new QPushButton(QStringLiteral("Cancelar"), AdvPanel2);
    BtCancelar->setObjectName(QStringLiteral("BtCancelar"));
    BtCancelar->setToolTip(QStringLiteral("Cancelar"));
    BtCancelar->setIcon(themedPicture(QStringLiteral("dialog-cancel"), kit::colour::red,
                                      QStringLiteral("\u00D7"), 16));
    BtCancelar->setAutoDefault(false);
    bar->addWidget(BtGravar);
    bar->addWidget(BtCancelar);
    bar->addStretch();
    root->addWidget(AdvPanel2);

    // A null name leaves the label out. An empty but non-null name still adds an empty label.
    if (!installationName.isNull()) {
        LbInstalacao = new QLabel(installationName, this);
        LbInstalacao->setObjectName(QStringLiteral("LbInstalacao"));
        QFont bold = LbInstalacao->font();
        bold.setBold(true);
        LbInstalacao->setFont(bold);
        root->addWidget(LbInstalacao);
    }

    m_body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(m_body);
    // Zero margins keep the body's fields flush with the bar and the label above them.
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_body);

    connectGuarded(BtGravar, &QPushButton::clicked, this, &ConfigEditorDialog::BtGravarClick);
    connect(BtCancelar, &QPushButton::clicked, this, [this] { done(mrNo); });
}

void ConfigEditorDialog::BtGravarClick()
{
    // validationMessage returns an empty message when the values may be saved.
    const QString message = validationMessage();
    if (!message.isEmpty()) {
        Dialogs::ok(message, this);
        return;
    }
    done(mrYes);
}

void ConfigEditorDialog::reject()
{
    // The close box and Escape: "cancel", which callers treat like "no".
    done(mrCancel);
}

QLineEdit* ConfigEditorDialog::addTextField(const QString& caption, const QString& fieldName,
                                            const QString& buttonName, int maxLength,
                                            QToolButton** button)
{
    // This static_cast holds because the constructor gave m_body a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(m_body->layout());
    layout->addWidget(new QLabel(caption, m_body));
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(m_body);
    edit->setObjectName(fieldName);
    edit->setMaxLength(maxLength);
    edit->setMinimumWidth(280);
    auto* clear = new QToolButton(m_body);
    clear->setObjectName(buttonName);
    clear->setToolTip(QStringLiteral("limpar"));
    clear->setIcon(themedPicture(QStringLiteral("edit-clear"), kit::colour::grey,
                                 QStringLiteral("\u232B"), 16));
    // NoFocus keeps the clear button out of the tab order, so Tab moves from field to field.
    clear->setFocusPolicy(Qt::NoFocus);
    connect(clear, &QToolButton::clicked, edit, &QLineEdit::clear);
    row->addWidget(edit);
    row->addWidget(clear);
    layout->addLayout(row);
    // button is optional; callers pass null when they need no handle on the clear button.
    if (button)
        *button = clear;
    return edit;
}

void ConfigEditorDialog::showEvent(QShowEvent* event)
{
    // The base handler runs first, so the dialog has its size before it is centred.
    QDialog::showEvent(event);
    dialogs_detail::centreOnMainWindow(this);
    focusFirstEditableField(this);
}

void ConfigEditorDialog::keyPressEvent(QKeyEvent* event)
{
    // The save key runs the same check as the button, and guarded wraps it just as connectGuarded
    // wraps the click.
    if (isSaveKey(this, event)) {
        event->accept();
        guarded(this, [this] { BtGravarClick(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

RadioGroup2::RadioGroup2(const QString& objectName, const QString& caption, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(caption, this);
    auto* row = new QHBoxLayout(box);
    m_group = new QButtonGroup(this);
    // The button ids are the indexes, 0 for Desligado and 1 for Ligado. Object names carry the
    // same index: with objectName "X", the buttons are X0 and X1.
    const QString texts[] = {QStringLiteral("Desligado"), QStringLiteral("Ligado")};
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton(texts[i], box);
        radio->setObjectName(objectName + QString::number(i));
        m_group->addButton(radio, i);
        row->addWidget(radio);
    }
    outer->addWidget(box);
}

int RadioGroup2::itemIndex() const
{
    // checkedId gives -1 while neither button is checked, as before setItemIndex is first called.
    return m_group->checkedId();
}

void RadioGroup2::setItemIndex(int index)
{
    // Any non-zero flag reads as "Ligado", as the grids show it.
    m_group->button(index != 0 ? 1 : 0)->setChecked(true);
}

QRadioButton* RadioGroup2::item(int index) const
{
    // The cast holds because only QRadioButtons are added. An index other than 0 or 1 gives null.
    return static_cast<QRadioButton*>(m_group->button(index));
}
