/*
 * Builds a modal editor for one user's name, password, e-mail and profile, and reports how it
 * closed through done(). The constructor lays out a button bar, three line edits each with a clear
 * button, and an exclusive radio group whose ids 0 to 2 are the profile values. fill() loads a
 * UserValues into these controls and values() reads them back. Saving, by "Gravar" or the save
 * key, runs userEditorMessage on the current values: a message is shown and the dialog stays open,
 * an empty one closes it with mrYes. "Cancelar" closes with mrNo, and the close box or Escape with
 * mrCancel.
 */
#include "users/TFParUtilizadoresEditar.h"

#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/EditorFocus.h"
#include "widgets/dialogs/Guarded.h"
#include "widgets/dialogs/ModalResult.h"
#include "widgets/dialogs/WindowPlacement.h"
#include "widgets/Palette.h"
#include "widgets/Pictures.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The button has no focus, so clicking it leaves the keyboard focus where it was.
QToolButton* clearButton(const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(themedPicture(QStringLiteral("edit-clear"), kit::colour::grey,
                                  QStringLiteral("\u232B"), 16));
    button->setToolTip(QStringLiteral("limpar"));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TFParUtilizadoresEditar::TFParUtilizadoresEditar(QWidget* owner)
    : QDialog(dialogs_detail::usableParent(owner), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                                       Qt::WindowTitleHint |
                                                       Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TFParUtilizadoresEditar"));
    setWindowTitle(QStringLiteral("gestão de utilizadores"));
    setModal(true);

    auto* root = new QVBoxLayout(this);
    // SetFixedSize keeps the dialog at its layout's size hint, so the user cannot resize it.
    root->setSizeConstraint(QLayout::SetFixedSize);

    AdvPanel2 = new QFrame(this);
    AdvPanel2->setObjectName(QStringLiteral("AdvPanel2"));
    AdvPanel2->setFrameShape(QFrame::StyledPanel);
    auto* bar = new QHBoxLayout(AdvPanel2);
    BtGravar = new QPushButton(QStringLiteral("Gravar"), AdvPanel2);
    BtGravar->setObjectName(QStringLiteral("BtGravar"));
    BtGravar->setToolTip(QStringLiteral("Criar Novo"));
    // With no auto-default button, QDialog sends Enter to no push button, and keyPressEvent alone
    // decides what a save key does.
    BtGravar->setAutoDefault(false);
    BtCancelar = new QPushButton(QStringLiteral("Cancelar"), AdvPanel2);
    BtCancelar->setObjectName(QStringLiteral("BtCancelar"));
    BtCancelar->setToolTip(QStringLiteral("Cancelar"));
    BtCancelar->setAutoDefault(false);
    bar->addWidget(BtGravar);
    bar->addWidget(BtCancelar);
    bar->addStretch();
    root->addWidget(AdvPanel2);

    auto* form = new QGridLayout;
    // edit and clear are references to the member pointers, so each call fills the members it is
    // given. form and this are captured by reference and stay valid, because the lambda is used
    // only inside the constructor.
    const auto addField = [&](int row, const QString& label, QLineEdit*& edit, const QString& name,
                              int maxLength, QToolButton*& clear, const QString& clearName) {
        edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setMaxLength(maxLength);
        edit->setMinimumWidth(320);
        clear = clearButton(clearName, this);
        form->addWidget(new QLabel(label, this), row, 0);
        form->addWidget(edit, row, 1);
        form->addWidget(clear, row, 2);
        QLineEdit* target = edit;
        // Each clear button empties only the edit on its own row.
        connect(clear, &QToolButton::clicked, target, &QLineEdit::clear);
    };
    addField(0, QStringLiteral("nome"), EdNomeUtilizador, QStringLiteral("EdNomeUtilizador"), 25,
             BtNomeUtilizador, QStringLiteral("BtNomeUtilizador"));
    addField(1, QStringLiteral("palavra chave ( min 4 digitos)"), EdPassword,
             QStringLiteral("EdPassword"), 10, BtPassword, QStringLiteral("BtPassword"));
    // Set after addField, since the lambda builds all three edits alike.
    EdPassword->setEchoMode(QLineEdit::Password);
    addField(2, QStringLiteral("email"), EdEmail, QStringLiteral("EdEmail"), 75, BtEmail,
             QStringLiteral("BtEmail"));
    root->addLayout(form);

    RGEstado = new QGroupBox(QStringLiteral("Perfil do utilizador..."), this);
    RGEstado->setObjectName(QStringLiteral("RGEstado"));
    auto* items = new QHBoxLayout(RGEstado);
    m_estados = new QButtonGroup(this);
    const QStringList texts = {QStringLiteral("fora de serviço"), QStringLiteral("em serviço"),
                               QStringLiteral("administrador")};
    for (int i = 0; i < int(texts.size()); ++i) {
        auto* item = new QRadioButton(texts.at(i), RGEstado);
        item->setObjectName(QStringLiteral("RGEstado%1").arg(i));
        // The button id is the profile value itself (0 out of service, 1 in service, 2
        // administrator), so checkedId() and button() map straight to estado.
        m_estados->addButton(item, i);
        items->addWidget(item, 1);
    }
    root->addWidget(RGEstado);
    // Starts on "em serviço", the same value as the default estado of UserValues.
    setEstado(1);

    // Cancelar closes with mrNo, which is kept apart from the mrCancel that reject() gives.
    connect(BtCancelar, &QPushButton::clicked, this, [this] { done(mrNo); });
    connectGuarded(BtGravar, &QPushButton::clicked, this, &TFParUtilizadoresEditar::BtGravarClick);

    // adjustSize comes first so the dialog already has its final size when it is placed.
    adjustSize();
    dialogs_detail::centreOnMainWindow(this);
}

TFParUtilizadoresEditar::~TFParUtilizadoresEditar() = default;

std::unique_ptr<TFParUtilizadoresEditar> TFParUtilizadoresEditar::CriarForm(QWidget* owner)
{
    return std::make_unique<TFParUtilizadoresEditar>(owner);
}

// checkedId() is -1 while no button is checked. For example, after fill() with estado 5 no button
// is checked and this returns 5, so saving writes the stored value back unchanged.
int TFParUtilizadoresEditar::estado() const
{
    const int checked = m_estados->checkedId();
    return checked >= 0 ? checked : m_estado;
}

void TFParUtilizadoresEditar::setEstado(int estado)
{
    m_estado = estado;
    if (QAbstractButton* item = m_estados->button(estado)) {
        item->setChecked(true);
        return;
    }
    // No item stands for this value: show none rather than a profile the user
    // does not have.
    m_estados->setExclusive(false);
    for (QAbstractButton* item : m_estados->buttons())
        item->setChecked(false);
    m_estados->setExclusive(true);
}

void TFParUtilizadoresEditar::fill(const UserValues& values)
{
    EdNomeUtilizador->setText(values.nome);
    EdPassword->setText(values.password);
    EdEmail->setText(values.email);
    setEstado(values.estado);
}

UserValues TFParUtilizadoresEditar::values() const
{
    return {EdNomeUtilizador->text(), EdPassword->text(), EdEmail->text(), estado()};
}

// For example, the name "Ana" with the password "abc" gives the short-password message: it is
// shown and the dialog stays open with the values as typed.
void TFParUtilizadoresEditar::BtGravarClick()
{
    const QString message = userEditorMessage(values());
    if (!message.isEmpty()) {
        Dialogs::ok(message, this);
        return;
    }
    done(mrYes);
}

void TFParUtilizadoresEditar::reject()
{
    done(mrCancel);
}

void TFParUtilizadoresEditar::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The base handler runs first, so the dialog is shown before the focus is moved into it.
    focusFirstEditableField(this);
}

void TFParUtilizadoresEditar::keyPressEvent(QKeyEvent* event)
{
    if (isSaveKey(this, event)) {
        // Accepted here, the key goes no further, so QDialog never handles it.
        event->accept();
        guarded(this, [this] { BtGravarClick(); });
        return;
    }
    // Every other key, Escape included, goes to QDialog, which turns Escape into reject() and so
    // into mrCancel.
    QDialog::keyPressEvent(event);
}
