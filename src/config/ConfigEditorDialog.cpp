#include "config/ConfigEditorDialog.h"

#include "app/dialogs/Dialogs.h"
#include "app/dialogs/EditorFocus.h"
#include "app/dialogs/Guarded.h"
#include "app/dialogs/ModalResult.h"
#include "app/dialogs/WindowPlacement.h"
#include "app/Pictures.h"
#include "app/TFMain.h"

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

using namespace Qt::StringLiterals;

ConfigEditorDialog::ConfigEditorDialog(const QString& caption, const QString& installationName,
                                       QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    // Fixed dialog border: no resizing, no minimise/maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    auto* root = new QVBoxLayout(this);
    root->setSizeConstraint(QLayout::SetFixedSize);

    AdvPanel2 = new QFrame(this);
    AdvPanel2->setObjectName(u"AdvPanel2"_s);
    AdvPanel2->setFrameShape(QFrame::StyledPanel);
    auto* bar = new QHBoxLayout(AdvPanel2);
    BtGravar = new QPushButton(u"Gravar"_s, AdvPanel2);
    BtGravar->setObjectName(u"BtGravar"_s);
    BtGravar->setToolTip(u"Criar Novo"_s);
    BtGravar->setIcon(themedPicture(u"document-save"_s, QColor(0x2e7d32), u"\u2713"_s, 16));
    BtGravar->setAutoDefault(false);
    BtCancelar = new QPushButton(u"Cancelar"_s, AdvPanel2);
    BtCancelar->setObjectName(u"BtCancelar"_s);
    BtCancelar->setToolTip(u"Cancelar"_s);
    BtCancelar->setIcon(themedPicture(u"dialog-cancel"_s, QColor(0xc62828), u"\u00D7"_s, 16));
    BtCancelar->setAutoDefault(false);
    bar->addWidget(BtGravar);
    bar->addWidget(BtCancelar);
    bar->addStretch();
    root->addWidget(AdvPanel2);

    if (!installationName.isNull()) {
        LbInstalacao = new QLabel(installationName, this);
        LbInstalacao->setObjectName(u"LbInstalacao"_s);
        QFont bold = LbInstalacao->font();
        bold.setBold(true);
        LbInstalacao->setFont(bold);
        root->addWidget(LbInstalacao);
    }

    m_body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_body);

    connectGuarded(BtGravar, &QPushButton::clicked, this, &ConfigEditorDialog::BtGravarClick);
    connect(BtCancelar, &QPushButton::clicked, this, [this] { done(mrNo); });
}

QString ConfigEditorDialog::selectedInstallationName()
{
    return FMain ? FMain->selectedInstallationName() : QString(u""_s);
}

void ConfigEditorDialog::BtGravarClick()
{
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
    auto* layout = static_cast<QVBoxLayout*>(m_body->layout());
    layout->addWidget(new QLabel(caption, m_body));
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(m_body);
    edit->setObjectName(fieldName);
    edit->setMaxLength(maxLength);
    edit->setMinimumWidth(280);
    auto* clear = new QToolButton(m_body);
    clear->setObjectName(buttonName);
    clear->setToolTip(u"limpar"_s);
    clear->setIcon(themedPicture(u"edit-clear"_s, QColor(0x757575), u"\u232B"_s, 16));
    clear->setFocusPolicy(Qt::NoFocus);
    connect(clear, &QToolButton::clicked, edit, &QLineEdit::clear);
    row->addWidget(edit);
    row->addWidget(clear);
    layout->addLayout(row);
    if (button)
        *button = clear;
    return edit;
}

void ConfigEditorDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    dialogs_detail::centreOnMainWindow(this);
    focusFirstEditableField(this);
}

void ConfigEditorDialog::keyPressEvent(QKeyEvent* event)
{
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
    const QString texts[] = {u"Desligado"_s, u"Ligado"_s};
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
    return m_group->checkedId();
}

void RadioGroup2::setItemIndex(int index)
{
    // Any non-zero flag reads as "Ligado", as the grids show it.
    m_group->button(index != 0 ? 1 : 0)->setChecked(true);
}

QRadioButton* RadioGroup2::item(int index) const
{
    return static_cast<QRadioButton*>(m_group->button(index));
}
