/*
 * Shows one field for the application identification and, when asked, saves it as the database
 * name in the configuration file the session was loaded from. Gravar starts disabled and is
 * enabled by any edit or by the clear button. Saving needs a configuration file and a non-blank
 * field, stores the trimmed text, and takes effect only at the next start. Cancelar and the close
 * button both just close the window.
 */
#include "app/TFParametrizarAplicacao.h"

#include "session/Session.h"
#include "widgets/Controls.h"
#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/Guarded.h"
#include "widgets/Pictures.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TFParametrizarAplicacao::TFParametrizarAplicacao(Session& session, QWidget* parent)
    : ChildWindow(session, parent)
{
    setObjectName(QStringLiteral("TFParametrizarAplicacao"));
    setWindowTitle(QStringLiteral("Parametrização da aplicação"));
    auto* root = new QVBoxLayout(this);
    auto* top = new QFrame(this);
    top->setObjectName(QStringLiteral("PainelCima"));
    top->setFrameShape(QFrame::StyledPanel);
    auto* bar = new QHBoxLayout(top);
    BtPainelCancelar = new QPushButton(QStringLiteral("Cancelar/fechar"), top);
    BtPainelCancelar->setObjectName(QStringLiteral("BtPainelCancelar"));
    BtPainelGravar = new QPushButton(QStringLiteral("Gravar"), top);
    BtPainelGravar->setObjectName(QStringLiteral("BtPainelGravar"));
    // Disabled until the field changes, so a window opened and closed without edits offers nothing
    // to save.
    BtPainelGravar->setEnabled(false);
    BtPainelGravar->setToolTip(QStringLiteral(
        "Grava a identificação como nome da base de dados no ficheiro de configuração; "
        "tem efeito no próximo arranque do programa."));
    BtFechar = kit::iconButton(top, QStringLiteral("BtFechar"), kit::picture::close(),
                               QStringLiteral("fechar"));
    bar->addWidget(BtPainelCancelar);
    bar->addWidget(BtPainelGravar);
    bar->addStretch();
    bar->addWidget(BtFechar);
    root->addWidget(top);

    root->addWidget(new QLabel(QStringLiteral("Identificação da aplicação"), this));
    auto* row = new QHBoxLayout;
    EdNomeBaseDados = new QLineEdit(this);
    EdNomeBaseDados->setObjectName(QStringLiteral("EdNomeBaseDados"));
    // At most 20 characters can be typed; besides the blank test when saving, this limit is the
    // only check on the value.
    EdNomeBaseDados->setMaxLength(20);
    EdNomeBaseDados->setFixedWidth(220);
    kit::Picture clear = kit::picture::clear();
    clear.glyph = QStringLiteral("\u232B");
    BtNomeBaseDados = kit::iconButton(this, QStringLiteral("BtNomeBaseDados"), clear,
                                      QStringLiteral("limpar"), 16);
    BtNomeBaseDados->setAutoRaise(false);
    row->addWidget(EdNomeBaseDados);
    row->addWidget(BtNomeBaseDados);
    row->addStretch();
    root->addLayout(row);
    root->addStretch();

    connect(EdNomeBaseDados, &QLineEdit::textChanged, this,
            [this] { BtPainelGravar->setEnabled(true); });
    connect(BtNomeBaseDados, &QToolButton::clicked, this, [this] {
        EdNomeBaseDados->clear();
        // Emptying an empty field is still a change.
        BtPainelGravar->setEnabled(true);
    });
    connect(BtPainelCancelar, &QPushButton::clicked, this, &QWidget::close);
    connect(BtFechar, &QToolButton::clicked, this, &QWidget::close);
    connectGuarded(BtPainelGravar, &QPushButton::clicked, this,
                   &TFParametrizarAplicacao::BtPainelGravarClick);
}

void TFParametrizarAplicacao::BtPainelGravarClick()
{
    // Without a configuration file there is nowhere to write, so nothing is stored.
    const QString file = session().config().sourceFile;
    if (file.isEmpty()) {
        Dialogs::ok(QStringLiteral(
            "Sem ficheiro de configuração (--config ou RONDAS_CONFIG): nada foi gravado."));
        return;
    }
    // A field of only spaces counts as blank; the check and the stored value both use the trimmed
    // text, so "  ab " is saved as "ab".
    if (EdNomeBaseDados->text().trimmed().isEmpty()) {
        Dialogs::ok(QStringLiteral("Introduza a identificação da aplicação..."));
        return;
    }
    AppConfig::storeDatabaseName(file, EdNomeBaseDados->text().trimmed());
    // Gravar stays enabled after saving, so the same text can be saved again.
    Dialogs::ok(QStringLiteral("Gravado. Tem efeito no próximo arranque do programa."));
}
